/*
 * Turns the bytes of a halving record into the plan the runtime plays, or into an error naming the
 * first rule that failed. The bytes must match the era's pin before they are parsed; then the JSON
 * is held against the era's file pins and the fixed tables here, section by section, while the
 * plan fills up. Small lookup helpers walk key paths and word the errors, and KQ_TRY hands the
 * first failure straight back. So the order of the sections decides which error a record with
 * several faults gives.
 */
#include "kq/content/captain/captain_halving.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>

#include "kq/content/chain/file_pin.h"

namespace kq::content::captain {

namespace {

// A key path from the record's top, or from a sub-object; a key may itself hold a dot.
using Path = std::initializer_list<std::string_view>;

Error halving_message(std::string_view text) { return Error("Halving record: " + std::string(text)); }

// Keys are joined as they stand, so the two keys "files" and "halving.glb" print as
// "files.halving.glb" and the text alone does not show where one key ends.
std::string joined(Path path) {
  std::string text;
  for (std::string_view key : path) {
    if (!text.empty()) text += '.';
    text += key;
  }
  return text;
}

Error path_message(Path path, std::string_view what) { return halving_message(joined(path) + " " + std::string(what)); }

// Walks one member per key and gives a pointer into `from`, which must outlive it. The error names
// the whole path, whichever key was missing: without inputs.study the text is still
// "inputs.study.sha256 absent".
Result<const json::Value*> lookup_halving_path(const json::Value& from, Path path) {
  const json::Value* value = &from;
  for (std::string_view key : path) {
    value = value->find(key);
    if (value == nullptr) return std::unexpected(path_message(path, "absent"));
  }
  return value;
}

// A number of any kind as a 64-bit float; nothing for another kind.
std::optional<double> number_of(const json::Value& value) {
  // A record may write 1 or 1.0 for the same quantity, so every numeric kind is accepted here.
  // Integers above 2^53 can lose their low digits in the conversion; exact integers go through
  // is_unsigned instead.
  if (const auto* u = value.as_u64()) return static_cast<double>(*u);
  if (const auto* i = value.as_i64()) return static_cast<double>(*i);
  if (const auto* f = value.as_f64()) return *f;
  return std::nullopt;
}

// Demands the unsigned integer kind as well as the value: 97 matches 97, but 97.0 does not. A
// missing member counts as a mismatch, so callers can pass the result of find directly.
bool is_unsigned(const json::Value* value, std::uint64_t expected) {
  return value != nullptr && value->as_u64() != nullptr && *value->as_u64() == expected;
}

// Not the opposite of is_false: a missing member or one that is not a boolean fails both.
bool is_true(const json::Value* value) { return value != nullptr && value->as_bool() != nullptr && *value->as_bool(); }
bool is_false(const json::Value* value) { return value != nullptr && value->as_bool() != nullptr && !*value->as_bool(); }
bool is_text(const json::Value* value, std::string_view expected) {
  return value != nullptr && value->as_text() != nullptr && *value->as_text() == expected;
}

// Tells two failures apart: a missing member ends in "absent", one of another kind in "text". The
// pointer borrows from `from`.
Result<const json::Text*> halving_text(const json::Value& from, Path path) {
  const json::Value* value = KQ_TRY(lookup_halving_path(from, path));
  if (value->as_text() == nullptr) return std::unexpected(path_message(path, "text"));
  return value->as_text();
}

Result<double> halving_number(const json::Value& from, Path path) {
  const json::Value* value = KQ_TRY(lookup_halving_path(from, path));
  const std::optional<double> number = number_of(*value);
  if (!number || !std::isfinite(*number)) return std::unexpected(path_message(path, "number"));
  return *number;
}

// An array of exactly N numbers, each finite and below 10000 in magnitude, as 32-bit floats.
template <std::size_t N>
std::optional<std::array<float, N>> small_floats(const json::Value& value) {
  // The length must be exactly N, so neither a short nor a long array is cut or padded to fit.
  const json::Array* array = value.as_array();
  if (array == nullptr || array->size() != N) return std::nullopt;
  std::array<float, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    const std::optional<double> number = number_of((*array)[i]);
    // The bound excludes 10000 itself and is tested on the 64-bit value, before narrowing to
    // float.
    if (!number || !std::isfinite(*number) || !(std::fabs(*number) < 10000)) return std::nullopt;
    out[i] = static_cast<float>(*number);
  }
  return out;
}

// A missing path is reported as "absent"; a wrong length, a member that is no number and a number
// out of range all come back as "vector".
template <std::size_t N>
Result<std::array<float, N>> halving_vector(const json::Value& from, Path path) {
  const json::Value* value = KQ_TRY(lookup_halving_path(from, path));
  auto vector = small_floats<N>(*value);
  if (!vector) return std::unexpected(path_message(path, "vector"));
  return *vector;
}

// Compares what the record says about a file with the era's pin; the file's own bytes are not read
// here. Both sha256 and bytes must agree, and a missing one counts as a mismatch rather than as
// "absent".
Status check_halving_file_pin(const json::Value& from, Path path, const FilePin& pin) {
  const json::Value* value = KQ_TRY(lookup_halving_path(from, path));
  if (value->as_object() == nullptr || !is_text(value->find("sha256"), pin.sha256) ||
      !is_unsigned(value->find("bytes"), pin.bytes)) {
    return std::unexpected(path_message(path, "is not the era's pinned file"));
  }
  return {};
}

// The budget member `key` when it is a non-negative integer, else nothing.
std::optional<std::uint64_t> read_card_budget(const json::Value& record, std::string_view key) {
  // Each step passes a null on, so a missing parent and a missing key both give nothing. The
  // caller decides what nothing means, and it differs from one budget to the next.
  const json::Value* budget = record.find("effects");
  budget = budget == nullptr ? nullptr : budget->find("card_budget");
  const json::Value* value = budget == nullptr ? nullptr : budget->find(key);
  if (value == nullptr || value->as_u64() == nullptr) return std::nullopt;
  return *value->as_u64();
}

// A count from a number: raised to at least 0, capped at the 32-bit maximum, truncated.
std::uint32_t saturated_count(double value) {
  // The range is settled before the cast because converting an out-of-range double to an integer
  // is undefined in C++. The negated test also sends NaN to 0. Thus -3.5 gives 0, 8.9 gives 8 and
  // 1e12 gives 4294967295.
  if (!(value > 0)) return 0;
  if (value >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

// Leaves out the middle component, the height: (0.5, 0.25, 0.5) measures about 0.71.
float horizontal_length(const Vector3& v) { return std::hypot(v[0], v[2]); }

// The order here is the order of HalvingPlan::pieces, so moving a key changes which piece each
// index holds.
constexpr std::array<std::string_view, 4> kPieceKeys{"head", "torso", "armL", "armR"};
// One key for each tick from 0 to 66, both included. It has to stay one more than the timeline's
// flight_end.
constexpr std::size_t kFlightKeys = 67;

struct ClipDesign {
  std::string_view name;
  float seconds;
  std::uint32_t keys;
  std::uint32_t starts_at_tick;
};
// Both clips run at 60 keys per second with a key at each end: 1.8 s is 108 steps and 109 keys,
// 1.6 s is 96 steps and 97 keys. The walk therefore reaches its last key at tick 108, the end of
// the wobble, and the faint starts at tick 110.
constexpr std::array<ClipDesign, 2> kClips{{{"CaptainHalvedWalk", 1.8f, 109, 0}, {"CaptainHalvedFaint", 1.6f, 97, 110}}};

// Filled by position, so the numbers must follow the member order of HalvingTimeline: cut,
// flight_end, wobble_end, faint, pool, end.
constexpr HalvingTimeline kTimeline{0, 66, 108, 110, 182, 386};

bool clip_timing_holds(const json::Value& clips, const ClipDesign& design) {
  const json::Value* clip = clips.find(design.name);
  if (clip == nullptr) return false;
  const json::Value* seconds = clip->find("seconds");
  const std::optional<double> s = seconds == nullptr ? std::nullopt : number_of(*seconds);
  // The record's seconds are narrowed to float before comparing. 1.8 as a double differs from 1.8f
  // widened to a double, so comparing in 64 bits would refuse a correct record.
  return s && static_cast<float>(*s) == design.seconds && is_unsigned(clip->find("keys"), design.keys) &&
         is_unsigned(clip->find("fps"), 60) && is_false(clip->find("loop")) &&
         is_true(clip->find("hold_last_pose")) && is_unsigned(clip->find("starts_at_tick"), design.starts_at_tick);
}

bool timeline_holds(const json::Value& ticks, double per_second) {
  const json::Object* members = ticks.as_object();
  // Exactly six members, with each of the six names found below, leaves no room for an extra one.
  // The rate may be written 60 or 60.0, but the ticks must be integers.
  return per_second == 60 && members != nullptr && members->size() == 6 &&
         is_unsigned(ticks.find("cut"), kTimeline.cut) && is_unsigned(ticks.find("flight_end"), kTimeline.flight_end) &&
         is_unsigned(ticks.find("wobble_end"), kTimeline.wobble_end) &&
         is_unsigned(ticks.find("faint"), kTimeline.faint) && is_unsigned(ticks.find("pool"), kTimeline.pool) &&
         is_unsigned(ticks.find("end"), kTimeline.end);
}

// Reads one piece and copies its flight into poses, so the result holds nothing of the JSON. Paths
// start at the piece itself, hence errors such as "start.tick absent" without the piece's name.
Result<HalvingPiece> read_piece(const json::Value* piece, std::string_view key) {
  // Stands in for a missing piece, so that it fails as a piece without a flight. It is static
  // because `p` refers to it beyond the expression that picks it.
  static const json::Value kNull;
  const json::Value& p = piece == nullptr ? kNull : *piece;
  const json::Value* flight_value = p.find("flight");
  const json::Array* flight = flight_value == nullptr ? nullptr : flight_value->as_array();
  if (flight == nullptr) return std::unexpected(halving_message("piece flight"));
  if (!is_text(p.find("node"), "halving." + std::string(key)) || flight->size() != kFlightKeys) {
    return std::unexpected(halving_message("piece flight shape"));
  }
  // The flight has to begin at the cut and end at flight_end, which together with 67 keys makes a
  // key's index its tick.
  if (!is_unsigned(KQ_TRY(lookup_halving_path(p, {"start", "tick"})), 0) ||
      !is_unsigned(KQ_TRY(lookup_halving_path(p, {"rest", "tick"})), kTimeline.flight_end)) {
    return std::unexpected(halving_message("piece flight shape"));
  }
  HalvingPiece out{std::string(key), {}};
  out.poses.reserve(kFlightKeys);
  for (std::size_t i = 0; i < flight->size(); ++i) {
    // A key is eight numbers: its index, three of translation, then four of rotation. The index
    // may be written 3 or 3.0. The second translation number is the height and may dip to -0.01,
    // that value included; -0.011 is refused.
    const auto k = small_floats<8>((*flight)[i]);
    if (!k || (*k)[0] != static_cast<float>(i) || !((*k)[2] >= -0.01f)) {
      return std::unexpected(halving_message("piece flight key"));
    }
    const Vector4 rotation{(*k)[4], (*k)[5], (*k)[6], (*k)[7]};
    const float length = std::sqrt(rotation[0] * rotation[0] + rotation[1] * rotation[1] +
                                   rotation[2] * rotation[2] + rotation[3] * rotation[3]);
    // A rotation must be a unit quaternion to within 0.001. It is only checked, not normalised, so
    // the pose keeps the record's numbers.
    if (!(std::fabs(length - 1.0f) < 0.001f)) return std::unexpected(halving_message("piece flight key"));
    out.poses.push_back({rotation, {(*k)[1], (*k)[2], (*k)[3]}});
  }
  Pose start;
  Pose rest;
  start.translation = KQ_TRY(halving_vector<3>(p, {"start", "translation"}));
  start.rotation = KQ_TRY(halving_vector<4>(p, {"start", "rotation"}));
  rest.translation = KQ_TRY(halving_vector<3>(p, {"rest", "translation"}));
  rest.rotation = KQ_TRY(halving_vector<4>(p, {"rest", "rotation"}));
  // Compared exactly, component by component, after both sides were narrowed to float in the same
  // way. front and back exist because the flight was already found to hold 67 keys.
  if (out.poses.front() != start || out.poses.back() != rest) {
    return std::unexpected(halving_message("piece start or rest differs from its flight"));
  }
  return out;
}

}  // namespace

Result<HalvingPlan> check_captain_halving(std::string_view bytes, const Era& era) {
  if (!era.halving) return fail("captain era carries no Halving art");
  const HalvingArt& halving = *era.halving;
  // The size is tested first, so bytes over the bound are refused without looking at the pin.
  // 131072 bytes are allowed, 131073 are not, and both kinds of refusal give the same text.
  if (bytes.size() > kHalvingRecordBound || !pin_describes(halving.record, as_bytes(bytes))) {
    return std::unexpected(halving_message("bytes differ from the era pin"));
  }
  // The pointers taken below lead into this value, so it must live until the end of the function.
  // The plan takes copies and does not depend on it.
  const json::Value record = KQ_TRY(json::parse_fitted_json(bytes));
  const json::Value& r = record;

  // Identity of the record.
  {
    // One text serves every wrong value in this block. A missing or wrongly typed member is mostly
    // reported by its path instead, but `produced` is looked up with find, so its absence gives
    // this text too.
    const Error identity = halving_message("schema, fit, identity, scale or production");
    if (*KQ_TRY(halving_text(r, {"schema"})) != kHalvingSchema) return std::unexpected(identity);
    if (*KQ_TRY(halving_text(r, {"fit"})) != "female_adult_thin") return std::unexpected(identity);
    if (*KQ_TRY(halving_text(r, {"identity"})) != "Sorrel Snipwhistle, the Knife Captain") {
      return std::unexpected(identity);
    }
    if (KQ_TRY(halving_number(r, {"scale"})) != 1.0) return std::unexpected(identity);
    if (!is_true(r.find("produced"))) return std::unexpected(identity);
    if (!is_true(KQ_TRY(lookup_halving_path(r, {"reading", "passed"})))) return std::unexpected(identity);
    const json::Value* problems = KQ_TRY(lookup_halving_path(r, {"reading", "problems"}));
    if (problems->as_array() == nullptr || !problems->as_array()->empty()) return std::unexpected(identity);
  }
  if (*KQ_TRY(halving_text(r, {"inputs", "study", "sha256"})) != era.art_study_sha256) {
    return std::unexpected(halving_message("study differs from the era's"));
  }

  // The files the record was made from and made, against the era's pins.
  const Art& art = era.art;
  // These checks come before the sections on clips and pieces. A record whose armL is missing
  // therefore stops here with "pieces.armL.glb absent", not later with "piece set".
  KQ_TRY(check_halving_file_pin(r, {"inputs", "appearance"}, art.appearance));
  KQ_TRY(check_halving_file_pin(r, {"inputs", "bank"}, art.motion));
  KQ_TRY(check_halving_file_pin(r, {"inputs", "hatchet_held"}, art.hatchet.held));
  KQ_TRY(check_halving_file_pin(r, {"inputs", "hatchet_stowed"}, art.hatchet.stowed));
  KQ_TRY(check_halving_file_pin(r, {"cut"}, halving.cut));
  KQ_TRY(check_halving_file_pin(r, {"remainder", "glb"}, halving.remainder));
  KQ_TRY(check_halving_file_pin(r, {"files", "halving.glb"}, halving.clips));
  KQ_TRY(check_halving_file_pin(r, {"pieces", "head", "glb"}, halving.head));
  KQ_TRY(check_halving_file_pin(r, {"pieces", "torso", "glb"}, halving.torso));
  KQ_TRY(check_halving_file_pin(r, {"pieces", "armL", "glb"}, halving.arm_l));
  KQ_TRY(check_halving_file_pin(r, {"pieces", "armR", "glb"}, halving.arm_r));

  {
    const json::Value* ticks = KQ_TRY(lookup_halving_path(r, {"timeline", "ticks"}));
    const double per_second = KQ_TRY(halving_number(r, {"timeline", "ticks_per_second"}));
    if (!timeline_holds(*ticks, per_second)) return std::unexpected(halving_message("timeline differs from D2's"));
  }

  {
    const json::Value* clips = KQ_TRY(lookup_halving_path(r, {"clips"}));
    if (clips->as_object() == nullptr || clips->as_object()->size() != 2) {
      return std::unexpected(halving_message("clip set"));
    }
    const json::Value* append = KQ_TRY(lookup_halving_path(r, {"clips18_append"}));
    // The names must be these two, walk first and then faint; the same names in the other order
    // are refused.
    if (*append != json::Value(json::Array{json::Value(kClips[0].name), json::Value(kClips[1].name)})) {
      return std::unexpected(halving_message("clip set"));
    }
    for (const ClipDesign& design : kClips) {
      if (!clip_timing_holds(*clips, design)) return std::unexpected(halving_message("clip timing"));
    }
  }

  HalvingPlan plan;
  {
    const json::Value* pieces = KQ_TRY(lookup_halving_path(r, {"pieces"}));
    // Four members here and a successful read of each of the four known keys below mean that no
    // piece is missing or extra.
    if (pieces->as_object() == nullptr || pieces->as_object()->size() != 4) {
      return std::unexpected(halving_message("piece set"));
    }
    std::size_t count = 0;
    for (std::string_view key : kPieceKeys) plan.pieces[count++] = KQ_TRY(read_piece(pieces->find(key), key));
    if (count != plan.pieces.size()) return std::unexpected(halving_message("piece count"));
  }

  {
    plan.final_pelvis = KQ_TRY(halving_vector<3>(r, {"remainder", "final_pelvis", "translation"}));
    const float limit = static_cast<float>(KQ_TRY(halving_number(r, {"reading", "d6", "limit_m"})));
    const float pelvis = static_cast<float>(KQ_TRY(halving_number(r, {"reading", "d6", "pelvis_m"})));
    // The limit is narrowed first so that a written 1.2 equals 1.2f. Both the recorded distance
    // and the one worked out from the final pelvis must stay within it: (1, 0, 1) is about 1.41
    // away and is refused.
    if (limit != 1.2f || !(pelvis <= 1.2f) || !(horizontal_length(plan.final_pelvis) <= 1.2f)) {
      return std::unexpected(halving_message("D6: the remainder leaves the anchor's reach"));
    }
  }
  {
    plan.collection_anchor = KQ_TRY(halving_vector<3>(r, {"collection_anchor", "position_m"}));
    const Error anchor = halving_message("D6: the claim anchor is not the captain's root");
    // The claim anchor must be exactly the origin, and the camera's anchor must equal it, so both
    // end up at zero.
    if (plan.collection_anchor != Vector3{0, 0, 0}) return std::unexpected(anchor);
    if (KQ_TRY(halving_vector<3>(r, {"camera", "anchor_m"})) != plan.collection_anchor) return std::unexpected(anchor);
  }
  {
    const Error partition = halving_message("emitter or held hatchet partition");
    if (*KQ_TRY(halving_text(r, {"emitter", "joint"})) != "spine") return std::unexpected(partition);
    if (*KQ_TRY(halving_text(r, {"gear_partition", "hatchet.held", "piece"})) != "armR") return std::unexpected(partition);
    if (*KQ_TRY(halving_text(r, {"gear_partition", "hatchet.held", "joint"})) != "hand.R") {
      return std::unexpected(partition);
    }
  }

  const json::Value* mark = nullptr;
  bool fountain_holds = false;
  {
    const json::Value* steps = KQ_TRY(lookup_halving_path(r, {"steps"}));
    if (steps->as_array() == nullptr) return std::unexpected(halving_message("steps"));
    const json::Value* fountain = nullptr;
    // The first step that matches wins and later ones are ignored. A missing mark fails at once
    // because its members are read below, whereas a missing or mistimed fountain only clears the
    // flag and is reported with the budgets.
    for (const json::Value& step : *steps->as_array()) {
      if (mark == nullptr && is_text(step.find("action"), "mark")) mark = &step;
      if (fountain == nullptr && is_text(step.find("effect"), "vfx.finisher.blood_fountain")) fountain = &step;
    }
    if (mark == nullptr) return std::unexpected(halving_message("pool mark"));
    fountain_holds = fountain != nullptr && is_unsigned(fountain->find("until_tick"), kTimeline.wobble_end);
  }

  // All numbers are read before any limit is tested, so a mark without a size gives "size absent",
  // relative to its step, rather than the budget text.
  const double burst_n = KQ_TRY(halving_number(r, {"effects", "burst", "n"}));
  plan.burst_speed = static_cast<float>(KQ_TRY(halving_number(r, {"effects", "burst", "speed"})));
  const double per_second = KQ_TRY(halving_number(r, {"effects", "fountain", "per_second"}));
  plan.mark_position = KQ_TRY(halving_vector<3>(*mark, {"at_m"}));
  plan.mark_size = static_cast<float>(KQ_TRY(halving_number(*mark, {"size"})));
  // The budgets are taken as their low 32 bits.
  const auto low32 = [](std::optional<std::uint64_t> v) -> std::optional<std::uint32_t> {
    if (!v) return std::nullopt;
    return static_cast<std::uint32_t>(*v);
  };
  const std::optional<std::uint32_t> max_cards = low32(read_card_budget(r, "max_cards_per_moment"));
  const std::optional<std::uint32_t> marks = low32(read_card_budget(r, "marks"));
  const std::optional<std::uint32_t> lights = low32(read_card_budget(r, "lights"));
  plan.burst_count = saturated_count(burst_n);
  plan.fountain_per_second = saturated_count(per_second);
  // An absent card budget becomes 0 and fails the minimum of 1 below, while absent lights become 0
  // and pass. Marks have no default: an empty optional differs from 1u, so the record must state
  // them, and only then is the plan's fixed 1 returned.
  plan.max_cards_per_moment = max_cards.value_or(0);
  plan.marks = 1;
  plan.lights = lights.value_or(0);
  // The limits apply to the converted counts: a burst of 8.9 counts as 8 and fits a budget of 8
  // cards. The mark must lie within 2.4 horizontally, so (2, 0, 1.5), at 2.5, is refused. The
  // fountain's rate has no limit here beyond the cap of saturated_count.
  if (!(plan.mark_size > 0) || plan.burst_count > plan.max_cards_per_moment || plan.max_cards_per_moment < 1 ||
      plan.max_cards_per_moment > 8 || marks != 1u || plan.lights > 1 ||
      !is_unsigned(mark->find("tick"), kTimeline.pool) || !fountain_holds ||
      !(horizontal_length(plan.mark_position) <= 2.4f)) {
    return std::unexpected(halving_message("effect budget or windows"));
  }

  {
    HalvingCamera& c = plan.camera;
    const auto parameter = [&](std::string_view key) -> Result<float> {
      return static_cast<float>(KQ_TRY(halving_number(r, {"camera", "parameters", key})));
    };
    c.distance_m = KQ_TRY(parameter("distance_m"));
    c.height_m = KQ_TRY(parameter("height_m"));
    c.look_height_m = KQ_TRY(parameter("look_height_m"));
    c.angle_radians = KQ_TRY(parameter("angle_radians"));
    c.orbit_radians = KQ_TRY(parameter("orbit_radians"));
    c.enter_seconds = KQ_TRY(parameter("enter_seconds"));
    c.return_seconds = KQ_TRY(parameter("return_seconds"));
    // Distances, heights and times must lie above 0 and at most at 10. The two angles are left
    // out, since they may be negative or exceed a full turn.
    for (float bounded : {c.distance_m, c.height_m, c.look_height_m, c.enter_seconds, c.return_seconds}) {
      if (!(bounded > 0 && bounded <= 10)) return std::unexpected(halving_message("camera parameters"));
    }
    plan.emitter_offset = KQ_TRY(halving_vector<3>(r, {"emitter", "offset_m"}));
    c.cut_look_m = KQ_TRY(halving_vector<3>(r, {"camera", "cut_look_m"}));
    c.settled_centre_m = KQ_TRY(halving_vector<3>(r, {"camera", "settled_centre_m"}));
    c.settled_radius_m = static_cast<float>(KQ_TRY(halving_number(r, {"camera", "settled_radius_m"})));
  }

  for (std::size_t i = 0; i < kClips.size(); ++i) {
    // Taken from the fixed table, not the record, because the checks above have shown that the two
    // agree. The same holds for the emitter joint and the timeline.
    plan.clips[i] = {std::string(kClips[i].name), kClips[i].seconds, kClips[i].keys, kClips[i].starts_at_tick};
  }
  plan.emitter_joint = "spine";
  plan.timeline = kTimeline;
  return plan;
}

}  // namespace kq::content::captain
