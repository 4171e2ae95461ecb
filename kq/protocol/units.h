// The classes of unit words that realm messages name: player-side units 1, 2, 5 and 16 to 28;
// non-player units 3, 4 and 6 to 15; the unit 2^32, a class of its own.
#pragma once

#include <cstdint>

namespace kq::protocol {

inline constexpr std::uint64_t kUnit32 = std::uint64_t{1} << 32;

inline bool is_player_unit(std::uint64_t unit) {
  return unit == 1 || unit == 2 || unit == 5 || (unit >= 16 && unit <= 28);
}

inline bool is_non_player_unit(std::uint64_t unit) {
  return unit >= 3 && unit <= 15 && unit != 5;
}

// Any unit 1 to 28, or 2^32.
inline bool is_public_unit(std::uint64_t unit) { return (unit >= 1 && unit <= 28) || unit == kUnit32; }

// A non-player unit or 2^32.
inline bool is_combat_unit(std::uint64_t unit) { return is_non_player_unit(unit) || unit == kUnit32; }

}  // namespace kq::protocol
