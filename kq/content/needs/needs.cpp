/*
 * Turns the JSON text of the needs document into a Needs value and stops at the first broken rule,
 * so what load_needs returns has passed each check here. Size comes first, then parsing, identity,
 * the three needs, the times and the contact numbers. The drinking places come last because
 * place_holds measures them against contact numbers that must already be settled. check_need,
 * needs_word_rule and need_place_front_point keep no state and can also be called on their own.
 */
#include "kq/content/needs/needs.h"

#include <algorithm>

#include "kq/content/chain/text_rules.h"
#include "kq/content/needs/needs_document.h"
#include "kq/content/seats/seats.h"

namespace kq::content {

namespace {

constexpr std::int32_t kWorldReach = 1000000;

bool within_world(const std::array<std::int32_t, 3>& p) {
  return std::ranges::all_of(p, [](std::int32_t v) { return v >= -kWorldReach && v <= kWorldReach; });
}

// `position` counts from 1 and `earlier` holds the places before this one, so looking backwards
// compares each pair once. The id must equal the position, which makes ids run 1, 2, 3 without
// gaps.
bool place_holds(const needs::Place& place, std::size_t position, std::span<const needs::Place> earlier,
                 const Needs& doc) {
  if (place.id != position || !is_content_id(place.source_id) || !is_printable(place.label, 32) ||
      !is_printable(place.placement_id, 128)) {
    return false;
  }
  for (const needs::Place& e : earlier) {
    if (e.placement_id == place.placement_id || e.source_id == place.source_id) return false;
  }
  if (!within_world(place.point) || !within_world(place.approach) || !is_unit_facing(place.facing_millionths)) {
    return false;
  }
  if (place.reach_mm < 1 || place.reach_mm > doc.reach_mm) return false;
  // The stored point must agree with the one computed from approach, facing and reach, give or
  // take 1 mm per axis. With a front x of 32408, a stored 32409 holds and 32410 does not.
  const auto front = need_place_front_point(place);
  for (int axis = 0; axis < 2; ++axis) {
    const std::int64_t off = std::int64_t{place.point[axis]} - front[axis];
    if (off < -1 || off > 1) return false;
  }
  // Height gets no such slack: an approach at 42000 needs a point at exactly 43050.
  return std::int64_t{place.point[2]} == std::int64_t{place.approach[2]} + doc.reference_height_mm;
}

}  // namespace

std::string_view compiled_needs_text() {
  return {reinterpret_cast<const char*>(kNeedsDocument), sizeof kNeedsDocument};
}

std::array<std::int64_t, 2> need_place_front_point(const needs::Place& place) {
  return point_in_front(place.approach, place.facing_millionths, place.reach_mm);
}

// True means the rule is broken. An empty list gives false, and a stage starting exactly at
// `steps` is allowed.
bool needs_word_rule(const std::vector<needs::Stage>& stages, std::uint32_t steps) {
  return std::ranges::any_of(
      stages, [&](const needs::Stage& s) { return s.from_step > steps || !is_printable(s.word, 16); });
}

Status check_need(const needs::Need& need, std::string_view name) {
  const auto broken = [&] { return fail("needs " + std::string(name)); };
  if (need.grace_ticks == 0 || need.step_ticks == 0) return broken();
  if (need.steps < 1 || need.steps > 1000) return broken();
  // Widened before multiplying, since 2 steps of 2147483648 would wrap to 0 in 32 bits and pass.
  if (std::uint64_t{need.steps} * need.per_step_milli > 1000) return broken();
  if (need.per_step_milli != 0 && need.effect == NeedEffect::none) return broken();
  // A first stage at step 0 leaves no step count without a word.
  if (need.stages.empty() || need.stages.size() > 8 || need.stages.front().from_step != 0) return broken();
  for (std::size_t i = 1; i < need.stages.size(); ++i) {
    if (need.stages[i - 1].from_step >= need.stages[i].from_step) return broken();
  }
  if (needs_word_rule(need.stages, need.steps)) return broken();
  for (std::size_t i = 0; i < need.stages.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (need.stages[i].word == need.stages[j].word) return broken();
    }
  }
  return ok();
}

Result<Needs> load_needs(std::string_view text) {
  if (text.size() > kNeedsBound) return fail("needs bound");
  Needs doc = KQ_TRY(json::read<Needs>(text));
  if (doc.schema != "velquor.v4.needs/1") return fail("needs schema");
  if (!producer_pin_holds(doc.producer) || !producer_pin_holds(doc.fields_producer)) return fail("needs producer pin");
  if (doc.option != "A" && doc.option != "B" && doc.option != "C") return fail("needs option");
  KQ_TRY(check_need(doc.hunger, "hunger"));
  KQ_TRY(check_need(doc.thirst, "thirst"));
  KQ_TRY(check_need(doc.sleep, "sleep"));
  if (doc.sleep_ticks == 0 || doc.drink_ticks < 1 || doc.drink_ticks > 65535 || doc.stamina_floor_milli > 1000 ||
      doc.regen_floor_milli > 1000 || doc.mana_floor_milli > 1000) {
    return fail("needs times");
  }
  if (doc.contact_radius_mm != 200 || doc.floor_tolerance_mm != 25 || doc.reference_height_mm != 1050 ||
      doc.reach_mm != 1050 || doc.vertical_tolerance_mm != 250 || doc.minimum_facing_milli != 500) {
    return fail("needs contact rule");
  }
  if (doc.drinking.empty() || doc.drinking.size() > 31) return fail("needs place count");
  for (std::size_t i = 0; i < doc.drinking.size(); ++i) {
    const needs::Place& place = doc.drinking[i];
    if (!place_holds(place, i + 1, std::span(doc.drinking).first(i), doc)) {
      // Names the id the place carries, not its position: a fourth place with id 5 is reported as
      // 5.
      return fail("drinking place " + std::to_string(place.id) + " contact");
    }
  }
  return doc;
}

}  // namespace kq::content
