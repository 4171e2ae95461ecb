/*
 * Reads the service-hours document and accepts it only if every counter and duty keeps the rules.
 * `check_service_hours` parses the text, checks the header fields, then walks the counters and
 * after them the duties, stopping at the first broken rule. The order matters, since the duty loop
 * uses the ids and staff gathered from the counters. The roster and calendar come from the
 * embedded documents, and the listed windows must equal those `calendar_windows` derives.
 */
#include "kq/content/hours/service_hours.h"

#include <algorithm>
#include <map>

#include "kq/content/chain/embedded_documents.h"
#include "kq/content/chain/text_rules.h"
#include "kq/content/hours/service_hours_document.h"

namespace kq::content {

namespace {

constexpr std::string_view kSmithRoutine = "cloverhollow_smith";
// One phase for each of the calendar's five slots, matched by index with `starts`. Night appears
// twice because it both opens and closes the day.
constexpr std::array<DayPhase, 5> kSlotPhases = {DayPhase::night, DayPhase::dawn, DayPhase::day, DayPhase::dusk,
                                                 DayPhase::night};

bool is_lower_hex(std::string_view text, std::size_t length) {
  return text.size() == length &&
         std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool is_printable(std::string_view text, std::size_t longest) {
  return !text.empty() && text.size() <= longest &&
         std::ranges::all_of(text, [](unsigned char c) { return c >= 0x20 && c <= 0x7E; });
}

// Checks the form of the pin only: 40 hexadecimal characters of commit, 64 of SHA-256 and a size
// other than zero. No file is opened or hashed here.
bool pin_holds(const hours::Source& s) {
  return is_content_id(s.repository) && is_lower_hex(s.commit, 40) && is_lower_hex(s.sha256, 64) &&
         is_printable(s.path, 128) && s.bytes != 0;
}

// Phases must rise strictly, so a repeat fails just as a wrong order does: {dawn, dawn} and {day,
// dawn} are both refused. An empty list fails too.
bool in_day_order(const std::vector<DayPhase>& open) {
  if (open.empty()) return false;
  for (std::size_t i = 1; i < open.size(); ++i) {
    if (open[i - 1] >= open[i]) return false;
  }
  return true;
}

bool texts_hold(std::string_view label, std::string_view station, std::string_view place) {
  return is_printable(label, 64) && is_content_id(station) && is_content_id(place);
}

}  // namespace

std::string_view compiled_service_hours_text() {
  return {reinterpret_cast<const char*>(kServiceHoursDocument), sizeof kServiceHoursDocument};
}

std::set<std::uint16_t> collect_hours_refs(const hours::Counter& counter) {
  std::set<std::uint16_t> refs;
  for (const hours::Sold& sold : counter.offers) refs.insert(sold.offer);
  return refs;
}

std::vector<hours::Window> calendar_windows(const RealmCalendar& calendar, const std::vector<DayPhase>& open) {
  std::vector<hours::Window> windows;
  for (std::size_t k = 0; k < kSlotPhases.size(); ++k) {
    if (std::ranges::find(open, kSlotPhases[k]) == open.end()) continue;
    // A slot ends where the next one starts, and the last ends with the day. With starts 0,
    // 108000, 151200, 388800 and 432000 in a day of 518400 ticks, {night, day} gives 0 to 108000,
    // 151200 to 388800 and 432000 to 518400. Night stays in two windows, so `wraps` is false
    // throughout.
    const std::uint64_t end = k + 1 < kSlotPhases.size() ? calendar.starts[k + 1] : calendar.day_ticks;
    windows.push_back({{kSlotPhases[k]}, calendar.starts[k], end, false});
  }
  return windows;
}

Result<Hours> check_service_hours(std::string_view text, EmbeddedDocuments& documents) {
  // The size is checked before parsing, so an oversized text costs no parsing work.
  if (text.size() > kServiceHoursBound) return fail("hours bound");
  Hours doc = KQ_TRY(json::read<Hours>(text));
  if (doc.schema != "velquor.v4.service-hours/1") return fail("hours schema");
  if (!pin_holds(doc.source)) return fail("hours source pin");
  const std::set<std::string> self_service(doc.self_service.begin(), doc.self_service.end());
  // The set makes the order free, while the count rules out repeats: {depot, depot, temple} equals
  // the expected set but has three entries.
  if (doc.self_service.size() != 2 || self_service != std::set<std::string>{"depot", "temple"}) {
    return fail("hours self-service stations are the depot and the temple");
  }
  if (doc.counters.empty() || doc.counters.size() > 16) return fail("hours counter count");
  const Roster* roster = KQ_TRY(documents.roster());

  // Shared by counters and duties, so a duty cannot reuse a counter's id.
  std::set<std::string, std::less<>> ids;
  std::set<std::pair<std::uint64_t, std::string>> staff_stations;
  std::map<std::uint64_t, std::set<DayPhase>> staff_phases;
  for (const hours::Counter& c : doc.counters) {
    const std::string at = "hours counter " + c.id + ": ";
    const std::string staff = std::to_string(c.staff);
    if (!is_content_id(c.id) || !ids.insert(c.id).second) return fail(at + "duplicate or malformed id");
    if (!texts_hold(c.label, c.station, c.place)) return fail(at + "label, station or place");
    if (self_service.contains(c.station) || self_service.contains(c.place) || self_service.contains(c.id)) {
      return fail(at + "a self-service station keeps no hours");
    }
    const auto routine = find_staff_routine(*roster, c.staff);
    if (!routine) return fail(at + "unit " + staff + " is not a roster staff row with a routine");
    if (!staff_stations.emplace(c.staff, c.station).second) {
      return fail(at + "staff " + staff + " already keeps a counter at " + c.station);
    }
    const bool smith = *routine == kSmithRoutine;
    const bool offers_hold =
        (smith ? c.offers.empty() : !c.offers.empty() && c.offers.size() <= 4) &&
        collect_hours_refs(c).size() == c.offers.size() &&
        std::ranges::all_of(c.offers, [](const hours::Sold& s) { return s.offer != 0 && is_content_id(s.service); });
    if (!offers_hold) return fail(at + "offers");
    if (!in_day_order(c.open)) return fail(at + "open phases in the day's order");
    const RealmCalendar* calendar = KQ_TRY(documents.calendar());
    if (c.windows != calendar_windows(*calendar, c.open)) {
      return fail(at + "windows are not the realm calendar's for its phases");
    }
    for (DayPhase phase : c.open) {
      // A staff member may keep several counters, but at different stations and in phases that do
      // not overlap.
      if (!staff_phases[c.staff].insert(phase).second) return fail(at + "staff " + staff + " keeps two counters at once");
    }
  }
  if (doc.duties.size() > 16) return fail("hours duty count");
  std::set<std::uint64_t> on_duty;
  for (const hours::Duty& d : doc.duties) {
    const std::string at = "hours duty " + d.id + ": ";
    const std::string staff = std::to_string(d.staff);
    if (!is_content_id(d.id) || !ids.insert(d.id).second) return fail(at + "duplicate or malformed id");
    if (!texts_hold(d.label, d.station, d.place)) return fail(at + "label, station or place");
    if (!find_staff_routine(*roster, d.staff)) {
      return fail(at + "unit " + staff + " is not a roster staff row with a routine");
    }
    // Every counter has at least one open phase by now, so `staff_phases` holds each counter's
    // staff. A duty therefore excludes any counter, whatever the phase, and also a second duty.
    if (staff_phases.contains(d.staff) || !on_duty.insert(d.staff).second) {
      return fail(at + "staff " + staff + " keeps a counter or another post");
    }
    if (!in_day_order(d.open)) return fail(at + "open phases in the day's order");
    if (!pin_holds(d.source)) return fail(at + "source pin");
  }
  return doc;
}

}  // namespace kq::content
