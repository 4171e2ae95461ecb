// The halving record of the captain selection with halving art: the art pipeline's description
// of the scene in which the captain is cut. It is checked against the era's pins and the fixed
// design of the scene, and compiled into the plan the runtime plays.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kq/base/error.h"
#include "kq/content/captain/captain_records.h"

namespace kq::content::captain {

inline constexpr std::size_t kHalvingRecordBound = 131072;
inline constexpr std::string_view kHalvingSchema = "velquor.painted_captain_halving/1/motion";

using Vector3 = std::array<float, 3>;
using Vector4 = std::array<float, 4>;

struct Pose {
  Vector4 rotation{};
  Vector3 translation{};
  friend bool operator==(const Pose&, const Pose&) = default;
};

// One cut piece and its flight, one pose per tick.
struct HalvingPiece {
  std::string name;
  std::vector<Pose> poses;
};

struct HalvingClip {
  std::string name;
  float seconds = 0;
  std::uint32_t keys = 0;
  std::uint32_t starts_at_tick = 0;
};

// Ticks at 60 per second; a flight key's index is its tick.
struct HalvingTimeline {
  std::uint32_t cut = 0;
  std::uint32_t flight_end = 0;
  std::uint32_t wobble_end = 0;
  std::uint32_t faint = 0;
  std::uint32_t pool = 0;
  std::uint32_t end = 0;
};

struct HalvingCamera {
  float distance_m = 0;
  float height_m = 0;
  float look_height_m = 0;
  float angle_radians = 0;
  float orbit_radians = 0;
  float enter_seconds = 0;
  float return_seconds = 0;
  Vector3 cut_look_m{};
  Vector3 settled_centre_m{};
  float settled_radius_m = 0;
};

struct HalvingPlan {
  std::array<HalvingPiece, 4> pieces;  // head, torso, armL, armR
  std::array<HalvingClip, 2> clips;    // the halved walk, then the faint
  std::string emitter_joint;
  HalvingTimeline timeline;
  std::uint32_t burst_count = 0;
  float burst_speed = 0;
  std::uint32_t fountain_per_second = 0;
  Vector3 mark_position{};
  float mark_size = 0;
  std::uint32_t max_cards_per_moment = 0;
  std::uint32_t marks = 0;
  std::uint32_t lights = 0;
  Vector3 final_pelvis{};
  Vector3 emitter_offset{};
  Vector3 collection_anchor{};
  HalvingCamera camera;
};

// Checks the record's bytes against the era's record pin and the record against the era's
// pins and the scene's design; "captain era carries no Halving art" for an era without it,
// every other text begins "Halving record: ".
Result<HalvingPlan> check_captain_halving(std::string_view bytes, const Era& era);

}  // namespace kq::content::captain
