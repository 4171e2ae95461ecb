/*
 * Turns a calendar document into a validated RealmCalendar. Loading checks the schema and the
 * order of the phase names, gathers the start ticks into a fixed array and leaves the numeric
 * rules to a separate check that also works without a document.
 */
#include "kq/content/calendar/realm_calendar.h"

#include "kq/content/calendar/realm_calendar_document.h"

namespace kq::content {

namespace {

constexpr std::array<DayPhase, 5> kPhaseOrder = {DayPhase::night, DayPhase::dawn, DayPhase::day,
                                                 DayPhase::dusk, DayPhase::night};

}  // namespace

std::string_view compiled_calendar_text() {
  return {reinterpret_cast<const char*>(kRealmCalendarDocument), sizeof kRealmCalendarDocument};
}

Result<RealmCalendar> check_realm_calendar(std::uint64_t day_ticks, std::uint64_t epoch,
                                           const std::array<std::uint64_t, 5>& starts) {
  if (day_ticks != kDayTicks) return fail("realm calendar day is not 518400 ticks");
  if (epoch >= kDayTicks) return fail("realm calendar epoch is not below the day");
  // The second condition covers the pair 0 and 1, as the loop below starts with the pair 1 and 2.
  // Starts of 0, 108000, 108000 fail there at i = 1.
  bool increasing = starts[0] == 0 && starts[1] != 0 && starts[4] < kDayTicks;
  for (std::size_t i = 1; i + 1 < starts.size(); ++i) increasing = increasing && starts[i] < starts[i + 1];
  if (!increasing) {
    return fail("realm calendar phases are not strictly increasing from midnight below the day");
  }
  return RealmCalendar{kDayTicks, epoch, starts};
}

Result<RealmCalendar> load_calendar(std::string_view text) {
  const calendar::File file = KQ_TRY(json::read<calendar::File>(text));
  if (file.schema != "velquor.v4.calendar/1") return fail("realm calendar schema");
  // Must precede the loop, which indexes the phases by the length of the expected order.
  if (file.phases.size() != kPhaseOrder.size()) return fail("realm calendar phase order");
  std::array<std::uint64_t, 5> starts{};
  for (std::size_t i = 0; i < kPhaseOrder.size(); ++i) {
    if (file.phases[i].phase != kPhaseOrder[i]) return fail("realm calendar phase order");
    starts[i] = file.phases[i].starts_at_tick;
  }
  return check_realm_calendar(file.day_ticks, file.epoch, starts);
}

}  // namespace kq::content
