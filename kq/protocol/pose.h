// Where a body faces, how it holds itself and how it moves: the 37-byte pose with its packed
// facing word, and the 20-byte off-ground tail that follows it wherever off-ground poses are
// allowed. Encoders never fail: an invalid pose is written with the facing word 0xFFFFFFFF or
// the movement byte 254, which every decoder refuses.
#pragma once

#include <cstdint>
#include <optional>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/held_range.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

struct Posture {
  std::uint8_t offer = 0;  // 0 to 6
  std::uint8_t airborne = 0;
  std::uint8_t low = 0;
  std::uint8_t rolling = 0;
  std::uint8_t rolling_variant = 0;
  std::uint8_t offer_variant = 0;
  std::uint8_t offer_value = 0;
  bool offer_flag = false;  // derived, see derived_offer_flag
  friend bool operator==(const Posture&, const Posture&) = default;
};

struct Pose {
  std::uint64_t lead_0 = 0, lead_1 = 0;
  std::uint32_t lead_2 = 0, lead_3 = 0, lead_4 = 0;
  std::uint32_t heading = 0;  // millidegrees below 360000
  Posture posture;
  bool off_ground = false;
  std::uint16_t axis_0 = 0, axis_1 = 0;
  MovementControl movement;
  // The off-ground tail; all zero in a ground pose.
  std::int32_t tail_a = 0;
  std::uint8_t tail_b = 0, tail_c = 0;
  std::uint16_t tail_d = 0;
  std::int32_t tail_e = 0;
  std::int16_t tail_f = 0, tail_g = 0;
  std::optional<std::uint32_t> tail_heading;
  friend bool operator==(const Pose&, const Pose&) = default;
};

struct FacingWord {
  std::uint32_t heading = 0;
  Posture posture;
};

// The heading and posture of a facing word (bit 30 already cleared by the caller where
// off-ground poses are allowed), or none when the word is invalid.
std::optional<FacingWord> unpack_pose_facing_word(std::uint32_t word, bool offers_allowed);
bool check_pose_word(const Posture& posture, bool restricting);
// Bits 19 to 28 of a facing word for a posture that passes check_pose_word, with `offer_flag`
// as given.
std::uint32_t pack_posture(const Posture& posture, bool offer_flag);
// offer 1 with tail_a, tail_f and tail_g all 0.
bool derived_offer_flag(const Pose& pose);
bool check_pose(const Pose& pose);

Result<Pose> decode_pose(WireCursor& cursor, bool off_ground_allowed);
Result<Pose> decode_ground_pose(WireCursor& cursor);
Result<Pose> decode_off_ground_pose(WireCursor& cursor);
Status decode_off_ground_tail(WireCursor& cursor, Pose& pose);  // "off-ground tail spare"
void encode_pose(Bytes& out, const Pose& pose, bool off_ground_allowed);
void encode_off_ground_tail(Bytes& out, const Pose& pose);

}  // namespace kq::protocol
