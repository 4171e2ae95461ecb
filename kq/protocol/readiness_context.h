// How ready a combatant is: the trace of movement it is in, a low posture with a preparation
// under way, the defeat that ended it, or a finisher; and the motion context that holds one of
// them behind a selector byte.
#pragma once

#include <cstdint>
#include <variant>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/defeat.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

struct ReadinessTrace {  // 11 bytes
  std::uint8_t posture_kind = 0;  // 0 to 15
  std::uint64_t trace_word = 0;   // 0 for kind 0
  std::uint16_t progress = 0;     // bounded per kind
  friend bool operator==(const ReadinessTrace&, const ReadinessTrace&) = default;
};

struct ReadinessPreparation {  // 11 bytes, the low posture form
  std::uint8_t posture = 0;  // 0 none, 1 or 2 a low posture
  std::uint16_t index = 0;
  std::uint16_t ticks = 0;
  std::uint16_t transfer = 1;  // non-zero
  std::uint32_t heading = 0;
  friend bool operator==(const ReadinessPreparation&, const ReadinessPreparation&) = default;
};

struct ReadinessAction {
  std::uint64_t start = 0;
  ReadinessPreparation preparation;
  bool stowed = false;
};

struct ReadinessFinisher {
  std::uint8_t flag = 1;  // must be 1
  std::uint64_t unit = 0;  // 0 or a player-side unit
  friend bool operator==(const ReadinessFinisher&, const ReadinessFinisher&) = default;
};

// Selector 0 empty, 1 trace, 2 low posture, 3 defeat, 4 finisher: the variant's index.
using MotionContext = std::variant<std::monostate, ReadinessTrace, ReadinessPreparation,
                                   DefeatOriginal, ReadinessFinisher>;

Status check_readiness_trace(const ReadinessTrace& trace);
// "readiness posture kind" for a kind of 16 or more, before the rest is read.
Result<ReadinessTrace> decode_readiness_trace(WireCursor& cursor);

// The preparation rules: "readiness transfer duration", "readiness preparation", "readiness
// zero preparation".
Status check_low_posture(const ReadinessPreparation& preparation);
// "readiness low posture" for a posture byte of 3 or more.
Result<ReadinessPreparation> decode_low_posture(WireCursor& cursor);
Status encode_low_posture(Bytes& out, const ReadinessPreparation& preparation);
// The preparation rules, then "readiness deadline" when start + ticks + transfer overflows.
Status check_readiness_preparation(const ReadinessPreparation& preparation, std::uint64_t start);
// Then "readiness stow preparation" and "readiness future action".
Status check_readiness_action(const ReadinessAction& action, std::uint64_t now);

// "readiness empty context", "readiness finisher context" besides the payloads' own rules.
Status check_motion_context(const MotionContext& context);
// "readiness motion context" for a selector of 5 or more.
Result<MotionContext> decode_motion_context(WireCursor& cursor);
// Checks first; may have appended the selector when the payload's encoder refuses.
Status encode_motion_context(Bytes& out, const MotionContext& context);

}  // namespace kq::protocol
