// The read position over one received realm frame, the field primitives every message codec
// shares, and the writers that append the same fields to an output buffer.
//
// Every read either returns its value and moves the cursor past it, or fails with a decode
// error ("length overflow" when position + width does not fit in 64 bits, tested first, then
// "truncated frame") and leaves the position where it was. The reads and writes are inline:
// every codec calls them once a field, and a call returning a result costs more than the read.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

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

namespace wire_detail {

// Whether `width` more bytes can be read: position + width lies within the frame and fits in
// 64 bits.
inline bool can_read(const WireCursor& cursor, std::uint64_t width) {
  return cursor.position <= cursor.frame.size() && cursor.frame.size() - cursor.position >= width;
}

// Why a read of `width` bytes cannot be made: "length overflow" when position + width does not
// fit in 64 bits, else "truncated frame". Kept out of line, away from the reads' fast path.
[[gnu::cold, gnu::noinline]] Error read_failure(const WireCursor& cursor, std::uint64_t width);

template <class T>
inline Result<T> read_le(WireCursor& cursor) {
  if (!can_read(cursor, sizeof(T))) [[unlikely]]
    return std::unexpected(read_failure(cursor, sizeof(T)));
  T value;
  std::memcpy(&value, cursor.frame.data() + cursor.position, sizeof(T));
  cursor.position += sizeof(T);
  if constexpr (std::endian::native == std::endian::big) value = std::byteswap(value);
  return value;
}

template <std::size_t N>
inline Result<std::array<std::uint8_t, N>> read_run(WireCursor& cursor) {
  if (!can_read(cursor, N)) [[unlikely]] return std::unexpected(read_failure(cursor, N));
  std::array<std::uint8_t, N> run;
  std::memcpy(run.data(), cursor.frame.data() + cursor.position, N);
  cursor.position += N;
  return run;
}

// N u64 words. The whole run's length is checked once; only a run that does not fit is read
// word by word, so that the failing word gives its error and the position stands behind the
// last whole word.
template <std::size_t N>
inline Result<std::array<std::uint64_t, N>> read_words(WireCursor& cursor) {
  std::array<std::uint64_t, N> words;
  if (can_read(cursor, 8 * N)) [[likely]] {
    std::memcpy(words.data(), cursor.frame.data() + cursor.position, 8 * N);
    cursor.position += 8 * N;
    if constexpr (std::endian::native == std::endian::big)
      for (std::uint64_t& word : words) word = std::byteswap(word);
    return words;
  }
  for (std::uint64_t& word : words) word = KQ_TRY(read_le<std::uint64_t>(cursor));
  return words;
}

inline void append_bytes(Bytes& out, const void* bytes, std::size_t length) {
  const auto* start = static_cast<const std::uint8_t*>(bytes);
  out.insert(out.end(), start, start + length);
}

template <class T>
inline void write_le(Bytes& out, T value) {
  if constexpr (std::endian::native == std::endian::big) value = std::byteswap(value);
  append_bytes(out, &value, sizeof(T));
}

template <std::size_t N>
inline void write_words(Bytes& out, const std::array<std::uint64_t, N>& words) {
  if constexpr (std::endian::native == std::endian::little) {
    append_bytes(out, words.data(), 8 * N);
  } else {
    for (std::uint64_t word : words) write_le(out, word);
  }
}

}  // namespace wire_detail

inline Result<std::uint8_t> read_wire_u8(WireCursor& cursor) {
  return wire_detail::read_le<std::uint8_t>(cursor);
}
inline Result<std::uint16_t> read_wire_u16(WireCursor& cursor) {
  return wire_detail::read_le<std::uint16_t>(cursor);
}
inline Result<std::uint32_t> read_wire_u32(WireCursor& cursor) {
  return wire_detail::read_le<std::uint32_t>(cursor);
}
inline Result<std::uint64_t> read_wire_u64(WireCursor& cursor) {
  return wire_detail::read_le<std::uint64_t>(cursor);
}
inline Result<Identity> read_wire_identity(WireCursor& cursor) {
  return wire_detail::read_run<32>(cursor);
}
inline Result<Bytes16> read_wire_bytes16(WireCursor& cursor) {
  return wire_detail::read_run<16>(cursor);
}
inline Result<Bytes64> read_wire_bytes64(WireCursor& cursor) {
  return wire_detail::read_run<64>(cursor);
}

// `length` bytes as they stand in the frame; the view lives as long as the frame.
inline Result<ByteView> read_wire_run(WireCursor& cursor, std::uint64_t length) {
  if (!wire_detail::can_read(cursor, length)) [[unlikely]]
    return std::unexpected(wire_detail::read_failure(cursor, length));
  const ByteView run = cursor.frame.subspan(static_cast<std::size_t>(cursor.position),
                                            static_cast<std::size_t>(length));
  cursor.position += length;
  return run;
}

// Word by word; the first word that fails ends the read with that word's error.
inline Result<UnitScope> read_unit_scope(WireCursor& cursor) {
  return UnitScope{KQ_TRY(wire_detail::read_words<11>(cursor))};
}
inline Result<WelcomeScope> read_welcome_scope(WireCursor& cursor) {
  return WelcomeScope{KQ_TRY(wire_detail::read_words<7>(cursor))};
}

// Succeeds when the cursor stands at the frame's end, else "trailing frame bytes".
Status check_trailing_bytes(const WireCursor& cursor);

// Writers append little-endian integers and scopes in word order; they cannot fail. A byte and
// a 32-byte identity are appended by the encoders directly.
inline void write_wire_u16(Bytes& out, std::uint16_t value) { wire_detail::write_le(out, value); }
inline void write_wire_u32(Bytes& out, std::uint32_t value) { wire_detail::write_le(out, value); }
inline void write_wire_u64(Bytes& out, std::uint64_t value) { wire_detail::write_le(out, value); }
inline void write_unit_scope(Bytes& out, const UnitScope& scope) {
  wire_detail::write_words(out, scope.words);
}
inline void write_welcome_scope(Bytes& out, const WelcomeScope& scope) {
  wire_detail::write_words(out, scope.words);
}

}  // namespace kq::protocol
