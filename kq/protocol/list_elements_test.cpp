/*
 * Checks the list element codecs on hand-written bytes, then the list reader and the count writers
 * at their limits. Accepted bytes are encoded again and must match the input, and refused ones
 * must give the expected error text.
 */
#include "kq/protocol/list_elements.h"

#include <gtest/gtest.h>

#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

// Returns the error text or "accepted", so one comparison covers both results. The byte comparison
// inside also fails the calling test if encoding changes the value.
std::string plot_phrase(std::uint8_t byte) {
  const Bytes bytes{byte};
  WireCursor cursor{bytes, 0};
  const auto plot = decode_public_plot(cursor);
  if (!plot) return plot.error().text();
  Bytes back;
  encode_public_plot(back, *plot);
  EXPECT_EQ(back, bytes);
  return "accepted";
}

TEST(ListElements, PublicPlotBytes) {
  // The unary plus turns the byte into an int, so a failure prints a number and not a character.
  for (std::uint8_t byte : {0, 1, 2, 128, 129}) EXPECT_EQ(plot_phrase(byte), "accepted") << +byte;
  for (std::uint8_t byte : {3, 4, 64, 127, 130, 131, 255})
    EXPECT_EQ(plot_phrase(byte), "public plot") << +byte;
}

Bytes ownership_bytes(std::uint8_t own) {
  Bytes out;
  put(out, 7, 4);
  put(out, 16, 8);
  // Eight different bytes reveal a misplaced or cut word. The 300 below plays the same part, as it
  // does not fit in one byte.
  put(out, 0x1122334455667788, 8);
  put(out, 9, 4);
  put(out, 300, 2);
  out.push_back(own);
  return out;
}

TEST(ListElements, PageOwnershipRoundTripsAndNamesItsList) {
  const Bytes bytes = ownership_bytes(1);
  ASSERT_EQ(bytes.size(), 27u);
  WireCursor cursor{bytes, 0};
  const auto ownership = decode_book_page_ownership(cursor);
  ASSERT_TRUE(ownership) << ownership.error().text();
  EXPECT_EQ(ownership->text_bytes, 300);
  Bytes back;
  encode_page_ownership(back, *ownership);
  EXPECT_EQ(back, bytes);

  const Bytes bad = ownership_bytes(2);
  // Decoding moves the cursor, so each decoder gets its own over the same bytes.
  WireCursor book{bad, 0}, document{bad, 0};
  EXPECT_EQ(decode_book_page_ownership(book).error().text(), "book page own");
  EXPECT_EQ(decode_document_page_ownership(document).error().text(), "document page own");
}

TEST(ListElements, CollectStopsAtTheFirstFailingElement) {
  // Reading starts at offset 1, which leaves 18 bytes: two full words and two bytes of a third.
  // The third read must fail and the two good elements are not returned.
  const Bytes two_and_a_half = {0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 3, 0};
  WireCursor cursor{two_and_a_half, 1};
  EXPECT_EQ(collect_list(cursor, 3, decode_u64_element).error().text(), "truncated frame");

  // Offset 19 is the end of the data. A count of 0 reads nothing, so it succeeds even there.
  WireCursor empty{two_and_a_half, 19};
  const auto none = collect_list(empty, 0, decode_u64_element);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  const Bytes plots = {0, 129, 3};
  WireCursor plot_cursor{plots, 0};
  EXPECT_EQ(collect_list(plot_cursor, 3, decode_public_plot).error().text(), "public plot");
}

TEST(ListElements, CountsPastTheirBoundAreRefused) {
  Bytes out;
  EXPECT_TRUE(encode_count_u8(out, 2, 2, "list"));
  EXPECT_EQ(encode_count_u8(out, 3, 2, "list").error().text(), "list");
  EXPECT_EQ(encode_count_u8(out, 256, 1000, "list").error().text(), "list");
  EXPECT_EQ(encode_count_u16(out, 65536, 70000, "list").error().text(), "list");
  // One byte from the first call is all that may be present, which proves that refused counts
  // append nothing.
  EXPECT_EQ(out, Bytes{2});
}

}  // namespace
}  // namespace kq::protocol
