// The read position over one received realm frame, the field primitives every message codec
// shares, and the writers that append the same fields to an output buffer.
//
// Every read either returns its value and moves the cursor past it, or fails with a decode
// error ("length overflow" when position + width does not fit in 64 bits, tested first, then
// "truncated frame") and leaves the position where it was.
#pragma once

#include <array>
#include <cstdint>

#include "kq/base/bytes.h"
#include "kq/base/decode.h"
#include "kq/base/error.h"

namespace kq::protocol {

// 32 raw bytes (a digest or another 32-byte identifier), carried as they are.
using Identity = std::array<std::uint8_t, 32>;
using Bytes16 = std::array<std::uint8_t, 16>;
using Bytes64 = std::array<std::uint8_t, 64>;

// Eleven u64 words in wire order; the messages that carry a scope say which words they compare.
struct UnitScope {
  std::array<std::uint64_t, 11> words{};
  friend bool operator==(const UnitScope&, const UnitScope&) = default;
};

// Seven u64 words in wire order; heads the welcome messages.
struct WelcomeScope {
  std::array<std::uint64_t, 7> words{};
  friend bool operator==(const WelcomeScope&, const WelcomeScope&) = default;
};

// A read-only view of one received frame and the offset of the next byte to read. The cursor
// never copies or changes the bytes; the frame must outlive it.
struct WireCursor {
  ByteView frame;
  std::uint64_t position = 0;
};

Result<std::uint8_t> read_wire_u8(WireCursor& cursor);
Result<std::uint16_t> read_wire_u16(WireCursor& cursor);
Result<std::uint32_t> read_wire_u32(WireCursor& cursor);
Result<std::uint64_t> read_wire_u64(WireCursor& cursor);
Result<Identity> read_wire_identity(WireCursor& cursor);
Result<Bytes16> read_wire_bytes16(WireCursor& cursor);
Result<Bytes64> read_wire_bytes64(WireCursor& cursor);
// `length` bytes as they stand in the frame; the view lives as long as the frame.
Result<ByteView> read_wire_run(WireCursor& cursor, std::uint64_t length);
// Word by word; the first word that fails ends the read with that word's error.
Result<UnitScope> read_unit_scope(WireCursor& cursor);
Result<WelcomeScope> read_welcome_scope(WireCursor& cursor);

// Succeeds when the cursor stands at the frame's end, else "trailing frame bytes".
Status check_trailing_bytes(const WireCursor& cursor);

// Writers append little-endian integers and scopes in word order; they cannot fail. A byte and
// a 32-byte identity are appended by the encoders directly.
void write_wire_u16(Bytes& out, std::uint16_t value);
void write_wire_u32(Bytes& out, std::uint32_t value);
void write_wire_u64(Bytes& out, std::uint64_t value);
void write_unit_scope(Bytes& out, const UnitScope& scope);
void write_welcome_scope(Bytes& out, const WelcomeScope& scope);

}  // namespace kq::protocol
