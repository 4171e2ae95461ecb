// How a body was defeated: the eight-byte defeat record, its eleven-byte original form with the
// body's wearable and equipment, and the optional eight-byte slot that carriers embed. Every
// decoder returns only records that pass their checks, and every encoder checks before it
// appends, so a checked record survives encoding and decoding unchanged.
#pragma once

#include <cstdint>
#include <optional>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

struct Defeat {
  std::uint8_t source_code = 0;      // 0 to 19
  std::uint8_t attachment_code = 0;  // 0 to 2
  std::uint16_t source_pose = 0;
  // Only for the air codes 15 to 18, where it lies in 1 to 4095.
  std::optional<std::uint16_t> support_plan;
  // Present and 0 for every code but 9 and the air codes.
  std::optional<std::uint32_t> support_delay = 0;
  friend bool operator==(const Defeat&, const Defeat&) = default;
};

struct DefeatOriginal {
  Defeat defeat;
  std::optional<std::uint16_t> wearable;   // 0 or 1
  std::optional<std::uint16_t> equipment;  // 0 to 255; 4 exactly when attached
  friend bool operator==(const DefeatOriginal&, const DefeatOriginal&) = default;
};

Status check_defeat(const Defeat& defeat);
Result<Defeat> decode_defeat(WireCursor& cursor);
// Appends nothing when the check fails.
Status encode_defeat(Bytes& out, const Defeat& defeat);

// check_defeat, then the wearable and equipment rules ("defeat original equipment").
Status check_defeat_original_equipment(const DefeatOriginal& original);
Result<DefeatOriginal> decode_defeat_original(WireCursor& cursor);
Status encode_defeat_original(Bytes& out, const DefeatOriginal& original);

// The slot holds the u64 255 for no defeat, else a defeat's eight bytes.
Result<std::optional<Defeat>> decode_optional_defeat(WireCursor& cursor);
Status encode_optional_defeat(Bytes& out, const std::optional<Defeat>& defeat);

// A carrier that pairs a defeat with a stamp and holds a clock: the stamp lies in 1 to the
// clock and a present delay is at most clock - stamp ("defeat support clock").
Status check_defeat_support_clock(const Defeat& defeat, std::uint64_t stamp, std::uint64_t clock);

}  // namespace kq::protocol
