/*
 * Decides whether a melee definitions document may be used. check_melee_definitions bounds the
 * size, parses, and passes the result to check_melee_rules, which can also be called on
 * definitions already in memory. The creature checks for range, body and spawn stand apart from
 * the rest and take plain arrays.
 */
#include "kq/content/melee/melee_definitions.h"

#include "kq/json/content_codecs.h"
#include "kq/json/value.h"

namespace kq::content::melee {

namespace {

bool in(std::uint64_t value, std::uint64_t least, std::uint64_t most) {
  return value >= least && value <= most;
}

// Version 1 must have no awareness and version 2 must have it, with its own schema and range.
// Another schema is refused.
bool awareness_fits_schema(const Definitions& d) {
  if (d.schema == kDefinitionsSchemaV1) return !d.public_awareness;
  if (d.schema != kDefinitionsSchemaV2 || !d.public_awareness) return false;
  return d.public_awareness->schema == kPublicAwarenessSchema &&
         in(d.public_awareness->range_mm, 1, 1000000);
}

bool inside(std::int32_t value, const std::array<std::int32_t, 2>& range) {
  return value >= range[0] && value <= range[1];
}

bool mechanics_hold(const Definitions& d) {
  if (!awareness_fits_schema(d)) return false;
  if (!d.qualification_only) return false;
  // A spend above stamina_max could never be paid, so it must lie from 1 to that maximum.
  if (d.player_hp < 1 || d.player_mp < 1 || d.stamina_max < 1 || d.wolf_hp < 1 ||
      !in(d.spend, 1, d.stamina_max)) {
    return false;
  }
  if (d.regen_per_second > 1000 || d.regen_delay_ticks > 36000 || !in(d.readiness_ticks, 1, 3600) ||
      !in(d.parry_ticks, 1, 3600)) {
    return false;
  }
  // The safe window must not be empty and must end within the parry: with parry_ticks 10, a window
  // of 2 to 10 passes, while 4 to 4 and 2 to 11 fail.
  if (d.parry_safe_ticks[0] >= d.parry_safe_ticks[1] || d.parry_safe_ticks[1] > d.parry_ticks ||
      !in(d.parry_front_mdeg, 1, 89999) || !in(d.maximum_height_delta_mm, 1, 10000)) {
    return false;
  }
  if (!creature_range_holds(d.bounds_east) || !creature_range_holds(d.bounds_north)) return false;
  return creature_spawn_holds(d.wolf_spawn, d.bounds_east, d.bounds_north) && creature_body_holds(d.wolf_body);
}

bool attack_holds(const Attack& a) {
  // Each phase needs at least 1, so the longest single phase is 35998, with 1 for each of the
  // others.
  const Timing& t = a.timing;
  if (t.windup < 1 || t.active < 1 || t.recovery < 1 ||
      std::uint32_t{t.windup} + t.active + t.recovery > 36000) {
    return false;
  }
  if (!in(a.range_mm, 1, 10000) || !in(a.half_angle_mdeg, 1, 89999)) return false;
  if (!in(a.base_damage, 1, 10000) || a.critical_percent > 100 ||
      !in(a.critical_multiplier_percent, 100, 1000)) {
    return false;
  }
  // A critical hit's damage, a heavy hit times the multiplier, must fit in 16 bits.
  const std::uint64_t heavy = std::uint64_t{a.base_damage} * 160 / 100;
  // 6553599 is 65535 * 100 + 99, the largest product that still divides down to 65535. A base
  // damage of 10000 gives a heavy hit of 16000: a multiplier of 409 makes 6544000 and passes, 410
  // makes 6560000 and fails.
  return heavy * a.critical_multiplier_percent <= 6553599;
}

}  // namespace

bool creature_range_holds(const std::array<std::int32_t, 2>& range) {
  // The ends are widened before the subtraction, so their difference cannot overflow 32 bits.
  return range[0] < range[1] && !json::any_coordinate_out_of_range(range, {}) &&
         std::int64_t{range[1]} - std::int64_t{range[0]} <= 100000;
}

bool creature_body_holds(const std::array<std::int32_t, 5>& body) {
  // Read as unsigned, so that a negative value is out of range.
  std::array<std::uint32_t, 5> b{};
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint32_t>(body[i]);
  // Since b[4] must be below b[1], b[1] cannot be 0, though its own test allows it.
  return in(b[0], 1, 10000) && b[1] <= 10000 && b[2] <= 10000 && b[3] <= 10000 && b[4] <= 10000 && b[4] < b[1];
}

bool creature_spawn_holds(const std::array<std::int32_t, 3>& spawn, const std::array<std::int32_t, 2>& east,
                          const std::array<std::int32_t, 2>& north) {
  // The third coordinate is held to the general coordinate limit only, as neither range applies to
  // it.
  return !json::any_coordinate_out_of_range(spawn, {}) && inside(spawn[0], east) && inside(spawn[1], north);
}

Status check_melee_rules(const Definitions& d) {
  if (!mechanics_hold(d)) return fail("melee mechanics bounds");
  if (!attack_holds(d.sword) || !attack_holds(d.wolf)) return fail("melee attack bounds");
  // attack_holds lets the wolf have up to 100 percent, so this narrower rule needs its own test.
  if (d.wolf.critical_percent != 0) return fail("wolf critical unsupported");
  return ok();
}

Result<Definitions> check_melee_definitions(ByteView bytes) {
  if (bytes.size() > kDefinitionsBound) return fail("melee definitions bound");
  Definitions d = KQ_TRY(json::read<Definitions>(as_text(bytes)));
  if (d.schema == kDefinitionsSchemaV1) {
    // A null member reads as no awareness; version 1 may not name the member at all.
    const json::Value value = KQ_TRY(json::parse_value(as_text(bytes)));
    // A version 1 document that names the member gets this text, while check_melee_rules called
    // directly reports awareness in version 1 as a mechanics fault.
    if (value.find("public_awareness") != nullptr) return fail("legacy awareness field");
  }
  KQ_TRY(check_melee_rules(d));
  return d;
}

}  // namespace kq::content::melee
