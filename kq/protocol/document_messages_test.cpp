/*
 * Assembles frames for tags 71, 72 and 73 and compares the outcome of a round trip with the
 * expected phrase. The small builders append to a Wire and stack on each other: facts is the start
 * of both the question and the answer, status adds the status fields, and pages or ground supply a
 * view. Their fixed values satisfy the field rules, so a case can bend one value and name the
 * check that should answer.
 */
#include "kq/protocol/document_messages.h"

#include <gtest/gtest.h>

#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

// Takes the started frame by value, so the same fields can follow tag 72 or tag 73. The document
// is 8 throughout; the zero document has a frame of its own below.
Wire facts(Wire w, std::uint8_t kind, std::uint64_t value, std::uint64_t word, std::uint32_t page) {
  return w.u16(1).scope().u64(8).u8(kind).u64(value).u64(word).u32(page);
}
// Kind 1 needs a nonzero value and word, the others a zero word, so 5 or 0 goes into both. The
// frame stops after the status byte: complete for statuses 1 to 4, while status 0 needs a view
// appended.
Wire status(std::uint8_t kind, std::uint8_t status_byte, std::uint32_t page = 0) {
  const std::uint64_t value = kind == 1 ? 5 : 0;
  return facts(v8(73), kind, value, value, page).u64(1).u8(status_byte);
}
// Appends to the caller's Wire. The first three words must be nonzero and heading, the seventh
// field, must be below 360000, so the defaults leave only heading to judge.
Wire& ground(Wire& w, std::uint32_t heading, std::uint64_t first = 1) {
  return w.u64(first).u64(2).u64(3).u32(4).u32(5).u32(6).u32(heading);
}
// Numbers the pages from 1 up to count. Nine pages pass for kind 0 but exceed the bound of 8 for
// kind 1.
Wire pages(std::uint8_t kind, int count) {
  Wire w = status(kind, 0).u8(0).u8(count);
  for (int i = 1; i <= count; ++i) w.u32(i).u64(1).u64(0).u32(1).u16(3).u8(0);
  return w;
}

Wire& operands_and_text(Wire& w, std::string_view text) {
  // The text size is written twice: first as the operands' own size, then as the length in front
  // of the text. The two must agree for the write to be accepted.
  w.u8(0).u32(0).u32(0).u8(1).repeat(0, 31).u16(text.size()).u16(text.size());
  for (char c : text) w.u8(static_cast<std::uint8_t>(c));
  return w;
}

Wire document_write(std::uint8_t kind, std::uint64_t value, std::uint64_t word) {
  Wire w = v8(71).scope();
  w.u16(18).u64(1).u64(5).u64(3).u64(9).u64(9).u64(9).u8(kind).u64(value).u64(word);
  return operands_and_text(w, "dear ann");
}

TEST(DocumentMessages, Frames) {
  Wire one_ground = status(2, 0).u8(1).u8(1);
  // The largest heading that passes; the next frame is one higher and fails.
  ground(one_ground, 359999);
  Wire late_heading = status(2, 0).u8(1).u8(1);
  ground(late_heading, 360000);
  Wire zero_ground = status(2, 0).u8(1).u8(1);
  // The heading is a valid 0 here, so the zero first word alone causes the refusal.
  ground(zero_ground, 0, 0);
  Wire page_and_text = status(0, 0, 2).u8(0).u8(1).u32(2).u64(1).u64(0).u32(1).u16(2).u8(1);
  // The facts ask for page 2, so a text must follow the page list: length 2, then its two bytes.
  page_and_text.u16(2).u8('o').u8('k');
  const FrameCase cases[] = {
      {"facts untargeted", facts(v8(72), 0, 0, 0, 3), "round trip"},
      {"facts targeted", facts(v8(72), 1, 4, 4, 0), "round trip"},
      {"facts of the ground", facts(v8(72), 2, 0, 0, 0), "round trip"},
      {"facts codec 0", v8(72).u16(0), "document facts codec"},
      {"facts of document 0", v8(72).u16(1).scope().u64(0).u8(0).u64(0).u64(0).u32(0),
       "document inspection scope"},
      {"facts target kind 1, value 0", facts(v8(72), 1, 0, 4, 0), "document target"},
      {"facts target kind 3", facts(v8(72), 3, 0, 0, 0), "document target"},
      {"facts untargeted with a word", facts(v8(72), 0, 0, 4, 0), "document inspection target"},
      {"facts targeted without a word", facts(v8(72), 1, 4, 0, 0), "document inspection target"},
      {"facts of the ground with a page", facts(v8(72), 2, 0, 0, 3), "document inspection target"},
      {"empty ground view", status(2, 0).u8(1).u8(0), "round trip"},
      {"ground view", one_ground, "round trip"},
      {"ground heading 360000", late_heading, "document view"},
      {"ground word 1 zero", zero_ground, "document view"},
      {"ground view untargeted", status(0, 0).u8(1).u8(0), "document view"},
      {"ground count 2", status(2, 0).u8(1).u8(2), "document ground count"},
      {"nine pages untargeted", pages(0, 9), "round trip"},
      {"nine pages targeted", pages(1, 9), "document view"},
      {"eight pages targeted", pages(1, 8), "round trip"},
      {"pages of the ground", pages(2, 0), "document view"},
      {"a page and its text", page_and_text, "round trip"},
      {"page count 49", status(0, 0).u8(0).u8(49), "document page count"},
      {"page own 2", status(0, 0).u8(0).u8(1).u32(1).u64(1).u64(0).u32(1).u16(3).u8(2),
       "document page own"},
      {"view kind 2", status(0, 0).u8(2).u8(0), "document view kind"},
      {"ends after the view kind", status(0, 0).u8(2), "truncated frame"},
      {"status 3 untargeted", status(0, 3), "round trip"},
      {"status 3 targeted", status(1, 3), "document disclosure shape"},
      {"status 4 without a page", status(0, 4), "document disclosure shape"},
      {"status 4 with a page", status(0, 4, 1), "round trip"},
      {"status 3 of the ground", status(2, 3), "document disclosure shape"},
      {"status 5", status(0, 5), "document facts status"},
      {"status 0 with word 0", facts(v8(73), 0, 0, 0, 0).u64(0).u8(0).u8(0).u8(0),
       "document disclosure shape"},
      {"write untargeted", document_write(0, 0, 0), "round trip"},
      {"write targeted", document_write(1, 2, 3), "round trip"},
      {"write on the ground", document_write(2, 0, 0), "target page operands"},
      {"write whose text is longer", document_write(0, 0, 0).cut(12).u16(7).u16(8).repeat('a', 8),
       "document write scope"},
      {"write and one more byte", document_write(0, 0, 0).u8(0), "trailing frame bytes"},
  };
  // The "longer text" case cuts the last 12 bytes, 2 + 2 + 8 for both sizes and "dear ann", then
  // writes sizes 7 and 8 with eight letters.
  for (const FrameCase& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;
}

}  // namespace
}  // namespace kq::protocol
