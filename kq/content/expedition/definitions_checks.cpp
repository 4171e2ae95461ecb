/*
 * Holds expedition definitions to fixed values, to the realm calendar and to the compiled-in
 * texts, and stops at the first difference. The main check takes the guard first, then the
 * arrival, then the progress copy. Each part has a single error text, so a failure names the part
 * that differs but not the field. The day window of both the guard and the arrival comes from the
 * same calendar.
 */
#include "kq/content/expedition/definitions_checks.h"

#include <array>

namespace kq::content::expedition {

namespace {

// The order belongs to the contract: same_texts compares by position, so the same three lines in
// another order are refused.
constexpr std::array<std::string_view, 3> kEntryPriority = {
    "late_caravans.past_the_hedge -> back_out", "late_caravans.east_road_notice -> warning",
    "otherwise -> greet"};

bool same_texts(const std::vector<std::string>& texts, std::span<const std::string_view> literals) {
  // Equal sizes are needed before the loop, which indexes both lists with the same i.
  if (texts.size() != literals.size()) return false;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i] != literals[i]) return false;
  }
  return true;
}

// The start of the day phase, of the dusk phase, and the day length.
struct DayWindow {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  std::uint64_t day = 0;
};
Result<DayWindow> day_window(EmbeddedDocuments& documents) {
  const RealmCalendar* calendar = KQ_TRY(documents.calendar());
  // The start of dusk serves as the end of the day, so that tick is already outside, in line with
  // the "half_open" interval the guard has to name.
  return DayWindow{calendar->starts[2], calendar->starts[3], calendar->day_ticks};
}

}  // namespace

Status check_expedition_definitions(const Definitions& d, EmbeddedDocuments& documents,
                                    const DefinitionsSources& sources) {
  const auto broken = [] { return fail("selected Oren duty/contact contract"); };
  const Guard& g = d.guard;
  if (d.schema != kDefinitionsSchema || d.producer_sha256 != sources.pins.producer || d.actor != 9 ||
      d.scope != "labelled_day_duty_only" || g.logical_foot_enu_mm != Point{99000, 13000, 42000} ||
      g.phase.id != "day" || g.phase.interval != "half_open") {
    return broken();
  }
  // The calendar is consulted only once the fixed values have passed, so a wrong schema or actor
  // is reported as such even if the calendar cannot be read.
  const DayWindow day = KQ_TRY(day_window(documents));
  if (g.phase.from_tick != day.from || g.phase.to_tick != day.to || g.phase.day_ticks != day.day) {
    return broken();
  }
  const Body& body = g.body_envelope;
  if (body.kind != "world_aligned_square_prism" || body.half_width_mm != 280 || body.height_mm != 2000) {
    return broken();
  }
  const Approach& a = g.approach;
  // The spot lies 2500 mm from the guard's foot along x (101500 - 99000), at the same height.
  if (a.foot_enu_mm != Point{101500, 13000, 42000} || a.radius_mm != 150 ||
      a.foot_height_tolerance_mm != 25 || a.conservative_body_plus_approach_radius_mm != 550) {
    return broken();
  }
  const Interaction& i = g.interaction;
  // These numbers hang together. From the approach spot the eye is at 42000 + 1800 = 43800, which
  // is 400 above the target and 2500 away along x, so about 2532 mm in all and within the 2900
  // limit. Facing -1 along x looks from there back to the guard. Moving one point means working
  // the others out again.
  if (i.target_enu_mm != Point{99000, 13000, 43400} || i.eye_above_foot_mm != 1800 ||
      i.maximum_eye_target_distance_mm != 2900 || i.minimum_horizontal_facing_dot != 0.5 ||
      i.face_toward_enu != Point{-1, 0, 0} || i.dialogue_id != "dialogue.cloverhollow_day_gate_warden" ||
      i.effects.has_value() || !same_texts(i.entry_priority, kEntryPriority)) {
    return broken();
  }
  KQ_TRY(check_last_green_arrival(d.arrival, documents));
  // Only success matters here; the copy it returns is dropped.
  KQ_TRY(check_last_green_copy(sources));
  return ok();
}

Status check_expedition_definitions(const Definitions& definitions) {
  return check_expedition_definitions(definitions, embedded_documents());
}

Status check_last_green_arrival(const Arrival& a, EmbeddedDocuments& documents) {
  const auto broken = [] { return fail("selected Last Green arrival contract"); };
  // The approach spot is 1500 mm from the center along x, inside the 2000 radius, and the vertical
  // interval is the center's height of 46000 plus and minus 350.
  if (a.feature != "feature:briarwatch.last_green_milestone" ||
      a.center_foot_enu_mm != Point{960000, 21000, 46000} || a.horizontal_radius_mm != 2000 ||
      a.vertical_foot_interval_mm != std::array<std::int32_t, 2>{45650, 46350} ||
      a.approach_foot_enu_mm != Point{958500, 21000, 46000}) {
    return broken();
  }
  const DayWindow day = KQ_TRY(day_window(documents));
  // The interval is a fixed text beside the calendar's numbers, so a change to the day window
  // needs this text changed too. Tick 151200 is inside and 388800 is not; tick 600000 falls at
  // 81600 of its day and is outside. The 4000000 in the boundary text is the 2000 mm radius
  // squared.
  if (a.phase.from_tick != day.from || a.phase.to_tick != day.to || a.phase.day_ticks != day.day ||
      a.phase.interval != "151200 <= tick%518400 <388800" ||
      a.horizontal_boundary != "inclusive:squared distance of authoritative unit foot center <=4000000" ||
      a.vertical_boundary !=
          "inclusive;authoritative supported foot,not head,mesh origin,marker top orarbitrary airborne height" ||
      a.requires_key != "late_caravans.east_road_notice" || a.grants_key != "late_caravans.past_the_hedge" ||
      a.warning_heard_key.has_value() || !a.reward.empty() || a.next_lead != "caravan_manifest") {
    return broken();
  }
  return ok();
}

Result<ProgressCopy> check_last_green_copy(const DefinitionsSources& sources) {
  ProgressCopy copy = KQ_TRY(read_progress_copy(sources.progress_copy));
  // Both texts are read before anything is compared, so one that cannot be read reports its own
  // error rather than the public copy one.
  const notice::Catalogue catalogue = KQ_TRY(load_notice_catalogue(sources.notice_catalogue, sources.notice_pins));
  // Title, hint and return hint must equal the notice catalogue's texts for what comes next, so
  // rewording one means rewording the other. The keys and the following title are fixed here.
  if (copy.schema != kProgressCopySchema || copy.source_contract_sha256 != sources.pins.source_contract ||
      copy.key != "late_caravans.past_the_hedge" || copy.title != catalogue.copy.next_title ||
      copy.hint != catalogue.copy.next_hint || copy.return_hint != catalogue.copy.next_return ||
      copy.next_key != "late_caravans.caravan_manifest" || copy.next_title != "The overdue manifest") {
    return fail("selected Last Green public copy");
  }
  return copy;
}

}  // namespace kq::content::expedition
