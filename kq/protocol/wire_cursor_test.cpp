/*
 * Checks the cursor's reads and writers against frames built by hand, where the expected values,
 * error texts and positions can be worked out on paper. Successful reads are chained on one
 * cursor, so each starts where the last one ended. Failing reads are run from tables of start
 * positions, some past the frame's end, and must give the right text and leave the cursor usable.
 * The last test sends both scopes through writer and reader together.
 */
#include "kq/protocol/wire_cursor.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace kq::protocol {
namespace {

// Positions just below this value make position + width pass 64 bits, which no real frame length
// could do.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(WireCursor, ReadsLittleEndianIntegersAndRunsInOrder) {
  Bytes frame = {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x08, 0x07, 0x06,
                 0x05, 0x04, 0x03, 0x02, 0x01};
  // The integers take 1 + 2 + 4 + 8 = 15 bytes. Each byte after them holds its own offset in the
  // tail, so the identity covers 0 to 31, the 16-byte run 32 to 47 and the 64-byte run 48 to 111.
  for (int i = 0; i < 32 + 16 + 64; ++i) frame.push_back(static_cast<std::uint8_t>(i));
  WireCursor cursor{frame};
  EXPECT_EQ(read_wire_u8(cursor).value(), 0x01);
  EXPECT_EQ(read_wire_u16(cursor).value(), 0x1234);
  EXPECT_EQ(read_wire_u32(cursor).value(), 0x12345678u);
  EXPECT_EQ(read_wire_u64(cursor).value(), 0x0102030405060708u);
  const Identity identity = read_wire_identity(cursor).value();
  const Bytes16 run16 = read_wire_bytes16(cursor).value();
  const Bytes64 run64 = read_wire_bytes64(cursor).value();
  EXPECT_EQ(identity[0], 0);
  EXPECT_EQ(identity[31], 31);
  EXPECT_EQ(run16[0], 32);
  EXPECT_EQ(run16[15], 47);
  EXPECT_EQ(run64[0], 48);
  EXPECT_EQ(run64[63], 111);
  EXPECT_EQ(cursor.position, frame.size());
  EXPECT_TRUE(check_trailing_bytes(cursor).has_value());
}

TEST(WireCursor, FailedReadsNameTheirCauseAndKeepThePosition) {
  const Bytes seven(7, 0xAB);
  struct Case {
    const char* name;
    std::uint64_t position;
    Result<std::uint64_t> (*read)(WireCursor&);
    const char* phrase;
  };
  // The lambdas capture nothing, so they convert to the plain function pointer in Case, and
  // widening every result to 64 bits lets one table hold reads of different widths.
  auto u8 = [](WireCursor& c) -> Result<std::uint64_t> { return KQ_TRY(read_wire_u8(c)); };
  auto u32 = [](WireCursor& c) -> Result<std::uint64_t> { return KQ_TRY(read_wire_u32(c)); };
  auto u64 = [](WireCursor& c) -> Result<std::uint64_t> { return KQ_TRY(read_wire_u64(c)); };
  auto id = [](WireCursor& c) -> Result<std::uint64_t> {
    KQ_TRY(read_wire_identity(c));
    return 0;
  };
  // The overflow test comes before the frame test: from kMax - 4 a u32 ends exactly at kMax, which
  // fits and is merely truncated, while a u64 would end at kMax + 4 and overflows.
  const Case cases[] = {
      {"u8 at the end", 7, u8, "truncated frame"},
      {"u64 with seven left", 0, u64, "truncated frame"},
      {"identity with seven left", 0, id, "truncated frame"},
      {"u32 where the sum still fits", kMax - 4, u32, "truncated frame"},
      {"u64 where the sum overflows", kMax - 4, u64, "length overflow"},
      {"u8 at the largest position", kMax, u8, "length overflow"},
  };
  for (const Case& c : cases) {
    WireCursor cursor{seven, c.position};
    const auto result = c.read(cursor);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error().text(), c.phrase) << c.name;
    EXPECT_EQ(result.error().kind(), ErrorKind::decode) << c.name;
    EXPECT_EQ(cursor.position, c.position) << c.name;
  }
}

TEST(WireCursor, ShortReadLeavesTheCursorUsable) {
  const Bytes seven = {1, 0, 0, 0, 2, 3, 4};
  WireCursor cursor{seven};
  // Eight bytes are wanted and seven are there. The position stays 0, so the u32 below reads 1, 0,
  // 0, 0 and gives 1.
  EXPECT_FALSE(read_wire_u64(cursor).has_value());
  EXPECT_EQ(read_wire_u32(cursor).value(), 1u);
  EXPECT_EQ(cursor.position, 4u);
}

TEST(WireCursor, ScopeReadStopsAtTheFirstMissingWord) {
  // Eighty bytes are ten words: one short of a unit scope's eleven, so the word-by-word path runs,
  // but more than the 56 bytes of a welcome scope.
  const Bytes eighty(80, 0);
  WireCursor cursor{eighty};
  const auto scope = read_unit_scope(cursor);
  ASSERT_FALSE(scope.has_value());
  EXPECT_EQ(scope.error().text(), "truncated frame");
  EXPECT_EQ(cursor.position, 80u);  // behind word 9, the last whole word

  WireCursor welcome{eighty};
  EXPECT_TRUE(read_welcome_scope(welcome).has_value());
  EXPECT_EQ(welcome.position, 56u);
}

// A scope that does not fit is read word by word, so its error is its first word's: past the
// frame but with room below the largest position, that is "truncated frame" even where the
// scope's whole length would overflow.
TEST(WireCursor, ScopeNearTheLargestPositionFailsAsItsFirstWord) {
  const Bytes seven(7, 0);
  struct Case {
    std::uint64_t position;
    const char* unit;
    const char* welcome;
  };
  // A first word at kMax - 8 ends at kMax and still fits; at kMax - 7 it would end one past it.
  // From kMax - 50 both whole scopes, 88 and 56 bytes, would overflow, yet the first word does
  // not.
  const Case cases[] = {
      {kMax - 50, "truncated frame", "truncated frame"},
      {kMax - 8, "truncated frame", "truncated frame"},
      {kMax - 7, "length overflow", "length overflow"},
  };
  for (const Case& c : cases) {
    WireCursor unit{seven, c.position};
    const auto u = read_unit_scope(unit);
    ASSERT_FALSE(u.has_value()) << c.position;
    EXPECT_EQ(u.error().text(), c.unit) << c.position;
    EXPECT_EQ(unit.position, c.position) << c.position;
    WireCursor welcome{seven, c.position};
    const auto w = read_welcome_scope(welcome);
    ASSERT_FALSE(w.has_value()) << c.position;
    EXPECT_EQ(w.error().text(), c.welcome) << c.position;
  }
}

TEST(WireCursor, TrailingBytesAreRefused) {
  const Bytes two = {0, 0};
  const Status at_one = check_trailing_bytes(WireCursor{two, 1});
  ASSERT_FALSE(at_one.has_value());
  EXPECT_EQ(at_one.error().text(), "trailing frame bytes");
  // The debug form wraps the same text in the name of its error kind.
  EXPECT_EQ(at_one.error().debug(), "Decode(\"trailing frame bytes\")");
  EXPECT_TRUE(check_trailing_bytes(WireCursor{two, 2}).has_value());
}

TEST(WireWriters, AppendLittleEndianAndScopesInWordOrder) {
  // The byte already in the buffer must survive, as writers append and never overwrite.
  Bytes out = {0xEE};
  write_wire_u16(out, 0x1234);
  write_wire_u32(out, 0x12345678);
  write_wire_u64(out, 0x0102030405060708);
  EXPECT_EQ(out, (Bytes{0xEE, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 8, 7, 6, 5, 4, 3, 2, 1}));

  UnitScope unit;
  // Word k holds k, so in little-endian order byte 8k is k and the seven after it are zero.
  for (std::size_t k = 0; k < unit.words.size(); ++k) unit.words[k] = k;
  Bytes written;
  write_unit_scope(written, unit);
  ASSERT_EQ(written.size(), 88u);
  for (std::size_t i = 0; i < written.size(); ++i)
    EXPECT_EQ(written[i], i % 8 == 0 ? i / 8 : 0) << i;

  WelcomeScope welcome;
  // These values fill all eight bytes of a word and differ from word to word, so a swapped or
  // shortened word would show in the comparison below.
  for (std::size_t k = 0; k < welcome.words.size(); ++k) welcome.words[k] = kMax - k;
  write_welcome_scope(written, welcome);
  ASSERT_EQ(written.size(), 88u + 56u);
  WireCursor cursor{written};
  EXPECT_EQ(read_unit_scope(cursor).value(), unit);
  EXPECT_EQ(read_welcome_scope(cursor).value(), welcome);
  EXPECT_TRUE(check_trailing_bytes(cursor).has_value());
}

}  // namespace
}  // namespace kq::protocol
