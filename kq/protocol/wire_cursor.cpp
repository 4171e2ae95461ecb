#include "kq/protocol/wire_cursor.h"

#include <array>
#include <bit>
#include <cstring>
#include <limits>

namespace kq::protocol {
namespace {

// Checks that `width` more bytes can be read and returns where they start; the position moves
// only on success.
Result<const std::uint8_t*> take(WireCursor& cursor, std::uint64_t width) {
  if (cursor.position > std::numeric_limits<std::uint64_t>::max() - width)
    return decode_failure("length overflow");
  if (cursor.position + width > cursor.frame.size()) return decode_failure("truncated frame");
  const std::uint8_t* start = cursor.frame.data() + cursor.position;
  cursor.position += width;
  return start;
}

template <class T>
Result<T> read_le(WireCursor& cursor) {
  const std::uint8_t* p = KQ_TRY(take(cursor, sizeof(T)));
  T value;
  std::memcpy(&value, p, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) value = std::byteswap(value);
  return value;
}

template <std::size_t N>
Result<std::array<std::uint8_t, N>> read_run(WireCursor& cursor) {
  const std::uint8_t* p = KQ_TRY(take(cursor, N));
  std::array<std::uint8_t, N> run;
  std::memcpy(run.data(), p, N);
  return run;
}

// One append of the whole field rather than a push_back per byte.
template <class T>
void write_le(Bytes& out, T value) {
  if constexpr (std::endian::native == std::endian::big) value = std::byteswap(value);
  const std::size_t at = out.size();
  out.resize(at + sizeof(T));
  std::memcpy(out.data() + at, &value, sizeof(T));
}

template <std::size_t N>
Result<std::array<std::uint64_t, N>> read_words(WireCursor& cursor) {
  std::array<std::uint64_t, N> words;
  for (std::uint64_t& word : words) word = KQ_TRY(read_wire_u64(cursor));
  return words;
}

}  // namespace

Result<std::uint8_t> read_wire_u8(WireCursor& cursor) { return read_le<std::uint8_t>(cursor); }
Result<std::uint16_t> read_wire_u16(WireCursor& cursor) { return read_le<std::uint16_t>(cursor); }
Result<std::uint32_t> read_wire_u32(WireCursor& cursor) { return read_le<std::uint32_t>(cursor); }
Result<std::uint64_t> read_wire_u64(WireCursor& cursor) { return read_le<std::uint64_t>(cursor); }
Result<Identity> read_wire_identity(WireCursor& cursor) { return read_run<32>(cursor); }
Result<Bytes16> read_wire_bytes16(WireCursor& cursor) { return read_run<16>(cursor); }
Result<Bytes64> read_wire_bytes64(WireCursor& cursor) { return read_run<64>(cursor); }

Result<ByteView> read_wire_run(WireCursor& cursor, std::uint64_t length) {
  const std::uint8_t* p = KQ_TRY(take(cursor, length));
  return ByteView(p, static_cast<std::size_t>(length));
}

Result<UnitScope> read_unit_scope(WireCursor& cursor) {
  return UnitScope{KQ_TRY(read_words<11>(cursor))};
}

Result<WelcomeScope> read_welcome_scope(WireCursor& cursor) {
  return WelcomeScope{KQ_TRY(read_words<7>(cursor))};
}

Status check_trailing_bytes(const WireCursor& cursor) {
  if (cursor.position != cursor.frame.size()) return decode_failure("trailing frame bytes");
  return ok();
}

void write_wire_u16(Bytes& out, std::uint16_t value) { write_le(out, value); }
void write_wire_u32(Bytes& out, std::uint32_t value) { write_le(out, value); }
void write_wire_u64(Bytes& out, std::uint64_t value) { write_le(out, value); }

void write_unit_scope(Bytes& out, const UnitScope& scope) {
  for (std::uint64_t word : scope.words) write_wire_u64(out, word);
}

void write_welcome_scope(Bytes& out, const WelcomeScope& scope) {
  for (std::uint64_t word : scope.words) write_wire_u64(out, word);
}

}  // namespace kq::protocol
