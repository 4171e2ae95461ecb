/*
 * Sends whole frames of tags 67 and 68 through round_trip and compares the result with "round
 * trip" or the phrase of the failed check. Small builders stack up a frame: facts, then the status
 * word and byte, then a page count, ownership entries and a text. A second test calls the encoder
 * directly for shapes that no decoded frame can bring to it.
 */
#include "kq/protocol/book_messages.h"

#include <gtest/gtest.h>

#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

Wire facts(Wire w, std::uint32_t page, std::uint64_t book = 3) {
  return w.u16(1).scope().u64(book).u32(page);
}
Wire status(std::uint32_t page, std::uint64_t status_word, std::uint8_t status_byte) {
  return facts(v8(68), page).u64(status_word).u8(status_byte);
}
// The defaults form a valid entry whose text_bytes of 5 matches the text "hello" used below.
// Returning the same Wire lets calls nest to append several entries.
Wire& ownership(Wire& w, std::uint32_t page, std::uint64_t unit = 16, std::uint16_t text_bytes = 5,
                std::uint32_t stamp = 2, std::uint8_t own = 1) {
  return w.u32(page).u64(unit).u64(99).u32(stamp).u16(text_bytes).u8(own);
}
// The length goes first as two bytes, then the characters.
Wire& text(Wire& w, std::string_view t) {
  w.u16(t.size());
  for (char c : t) w.u8(static_cast<std::uint8_t>(c));
  return w;
}

// A disclosed book with the given page numbers and no text.
Wire pages(std::initializer_list<std::uint32_t> numbers) {
  Wire w = status(0, 1, 0).u8(numbers.size());
  for (std::uint32_t n : numbers) ownership(w, n);
  return w;
}

TEST(BookMessages, Frames) {
  Wire one_page = status(7, 1, 0).u8(1);
  ownership(one_page, 7);
  text(one_page, "hello");
  Wire two_pages_with_text = status(7, 1, 0).u8(2);
  ownership(ownership(two_pages_with_text, 7), 8);
  text(two_pages_with_text, "hello");
  // The entry states 6 bytes while "hello" has 5, so only the length comparison can fail.
  Wire length_differs = status(7, 1, 0).u8(1);
  ownership(length_differs, 7, 16, 6);
  text(length_differs, "hello");
  Wire other_page = status(7, 1, 0).u8(1);
  ownership(other_page, 8);
  text(other_page, "hello");
  // No entries follow the count. The expected phrase is "book page count" and not a truncated
  // frame, which proves that the bound is checked before any entry is read.
  Wire forty_nine = status(0, 1, 0).u8(49);
  Wire own_2 = status(0, 1, 0).u8(1);
  ownership(own_2, 1, 16, 5, 2, 2);
  const auto element = [](std::uint64_t unit, std::uint16_t text_bytes, std::uint32_t stamp) {
    Wire w = status(0, 1, 0).u8(1);
    ownership(w, 1, unit, text_bytes, stamp);
    return Bytes(w);
  };
  // Statuses other than 0 end after the status byte, so the extra byte behind status 2 is left
  // over as trailing. Status 5 is refused by the decoder itself, before the shape rules run. Units
  // 0, 3 and 29 are not player units, and 801 is past the text bound.
  const FrameCase cases[] = {
      {"facts", facts(v8(67), 0), "round trip"},
      {"facts of a page", facts(v8(67), 9), "round trip"},
      {"facts codec 2", v8(67).u16(2).scope().u64(3).u32(0), "book facts codec"},
      {"facts of book 0", facts(v8(67), 0, 0), "book inspection scope"},
      {"facts with scope word 0", v8(67).u16(1).scope(3, 0).u64(3).u32(0), "book inspection scope"},
      {"an empty disclosed book", pages({}), "round trip"},
      {"three pages", pages({1, 2, 40}), "round trip"},
      {"one asked page and its text", one_page, "round trip"},
      {"status 1", status(0, 0, 1), "round trip"},
      {"status 4 with a page", status(3, 0, 4), "round trip"},
      {"status 4 without a page", status(0, 0, 4), "book disclosure shape"},
      {"status 0 with status word 0", status(0, 0, 0).u8(0), "book disclosure shape"},
      {"status 5", status(0, 1, 5), "book facts status"},
      {"status 2 and more bytes", status(0, 1, 2).u8(0), "trailing frame bytes"},
      {"count 49", forty_nine, "book page count"},
      {"own byte 2", own_2, "book page own"},
      {"equal page numbers", pages({2, 2}), "book view"},
      {"decreasing page numbers", pages({3, 2}), "book view"},
      {"page 0", pages({0}), "book view"},
      {"owner unit 3", element(3, 5, 2), "book view"},
      {"owner unit 0", element(0, 5, 2), "book view"},
      {"owner unit 29", element(29, 5, 2), "book view"},
      {"stamp 0", element(16, 5, 0), "book view"},
      {"text bytes 0", element(16, 0, 2), "book view"},
      {"text bytes 801", element(16, 801, 2), "book view"},
      {"two pages with a text", two_pages_with_text, "book view"},
      {"text length differs", length_differs, "book view"},
      {"asked page not listed", other_page, "book view"},
      {"text cut short", Wire(one_page).cut(1), "truncated frame"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;
}

TEST(BookMessages, EncoderChecksTheShape) {
  BookFactsStatus status;
  status.facts.scope.words.fill(1);
  status.facts.book = 1;
  status.status = 1;
  // An empty list still counts as present, which is enough to clash with status 1.
  status.pages.emplace();
  Bytes out;
  EXPECT_EQ(encode_book_facts_status(out, status).error().text(), "book disclosure shape");
  status.status = 0;
  status.status_word = 1;
  // A frame with 49 pages stops at "book page count", so only a direct call reaches the size bound
  // in the view check. The entries are all alike, but the size is compared before the page order.
  status.pages->resize(49, PageOwnership{1, 16, 0, 1, 1, false});
  EXPECT_EQ(encode_book_facts_status(out, status).error().text(), "book view");
}

}  // namespace
}  // namespace kq::protocol
