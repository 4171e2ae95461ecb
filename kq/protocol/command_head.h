// The head that every realm command starts with: an optional physical life envelope (the u16
// marker 12 and a non-zero u64 life), the u16 command kind and, for most families, the six-word
// principal that names who issues the command.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

inline constexpr std::uint16_t kLifeEnvelopeMarker = 12;

// Six non-zero words in wire order.
struct CommandPrincipal {
  std::array<std::uint64_t, 6> words{};
  friend bool operator==(const CommandPrincipal&, const CommandPrincipal&) = default;
};

// The life of a present envelope (never 0), or none. With fewer than two bytes left fails
// with "command codec"; a zero life, or a kind 3 or 12 behind the envelope, fails with
// "physical life envelope". Consumes nothing when no envelope is present.
Result<std::optional<std::uint64_t>> decode_physical_life_envelope(WireCursor& cursor);

// The u16 at the cursor without moving it, or "command codec".
Result<std::uint16_t> peek_command_kind(const WireCursor& cursor);

// The kind of the command starting at the cursor, behind its envelope if any; the cursor stays.
Result<std::uint16_t> peek_command_head(const WireCursor& cursor);

// Six words; "command principal" when any is zero, tested after all six are read.
Result<CommandPrincipal> decode_command_principal(WireCursor& cursor);
void encode_command_principal(Bytes& out, const CommandPrincipal& principal);

// Reads the envelope and the kind; a kind other than `kind` fails with `wrong_kind`.
Result<std::optional<std::uint64_t>> decode_command_kind(WireCursor& cursor, std::uint16_t kind,
                                                         std::string_view wrong_kind);

// Appends the envelope (when `life` is present) and the kind.
void encode_command_kind(Bytes& out, std::optional<std::uint64_t> life, std::uint16_t kind);

}  // namespace kq::protocol
