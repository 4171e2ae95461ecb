/*
 * Checks the page command codecs, their terminals and the page write frame by building bytes,
 * decoding and re-encoding them, and comparing the outcome with an expected phrase. The builders
 * nest: operands go into an original, and an outcome is appended to an original to make a
 * terminal. Commands and terminals are passed straight to their codecs, while page writes go
 * through the whole-frame round trip, which also notices bytes left over at the end. Tables mostly
 * pair an accepted value with a close neighbour that is refused.
 */
#include "kq/protocol/page_messages.h"

#include <functional>

#include <gtest/gtest.h>

#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

// The identity is one given byte followed by 31 zeros, so passing 0 makes it all zero, which the
// operand rule treats as absent. The result refers to the caller's w, so w must outlive it.
Wire& operands(Wire& w, std::uint8_t operation, std::uint32_t page, std::uint32_t stamp,
               std::uint8_t identity, std::uint16_t text_bytes) {
  return w.u8(operation).u32(page).u32(stamp).u8(identity).repeat(0, 31).u16(text_bytes);
}

Wire page_original(std::uint8_t operation, std::uint32_t page, std::uint32_t stamp,
                   std::uint8_t identity, std::uint16_t text_bytes, Wire w = Wire()) {
  w.u16(17).principal(1);
  return operands(w, operation, page, stamp, identity, text_bytes);
}

Wire target_original(std::uint8_t kind, std::uint64_t value, std::uint64_t target_word,
                     Wire w = Wire()) {
  w.u16(18).principal(1).u8(kind).u64(value).u64(target_word);
  // The operands are fixed to a valid new page of 5 bytes, which leaves the target fields to
  // decide each case.
  return operands(w, 0, 0, 0, 1, 5);
}

// The first word defaults to 1 because 0 is refused for every outcome; the second is fixed at 0,
// which is allowed.
Wire& outcome(Wire& w, std::uint8_t outcome, std::uint8_t reason, std::uint32_t result_page,
              std::uint32_t result_stamp, std::uint64_t first_word = 1) {
  return w.u8(outcome).u8(reason).u64(first_word).u64(0).u32(result_page).u32(result_stamp);
}

TEST(PageMessages, PageOriginals) {
  // The kind 18 case is followed by 43 zero bytes, the size of the operands (1 + 4 + 4 + 32 + 2),
  // so its length is right and the kind alone is wrong. The 800 and 801 byte cases stand on either
  // side of the text bound.
  const FrameCase cases[] = {
      {"write a new page", page_original(0, 0, 0, 1, 5), "round trip"},
      {"write page 3", page_original(0, 3, 5, 1, 800), "round trip"},
      {"with a life", page_original(0, 3, 5, 1, 8, Wire().u16(12).u64(4)), "round trip"},
      {"act on page 3", page_original(1, 3, 5, 0, 0), "round trip"},
      {"write with stamp alone", page_original(0, 0, 5, 1, 5), "page operands"},
      {"write without identity", page_original(0, 0, 0, 0, 5), "page operands"},
      {"write of 801 bytes", page_original(0, 0, 0, 1, 801), "page operands"},
      {"write of 0 bytes", page_original(0, 0, 0, 1, 0), "page operands"},
      {"act with an identity", page_original(1, 3, 5, 1, 0), "page operands"},
      {"act with a text", page_original(1, 3, 5, 0, 1), "page operands"},
      {"act without a page", page_original(1, 0, 5, 0, 0), "page operands"},
      {"operation 2", page_original(2, 3, 5, 0, 0), "page operands"},
      {"kind 18", Wire().u16(18).principal(1).repeat(0, 43), "page original codec"},
      {"cut short", page_original(0, 0, 0, 1, 5).cut(1), "truncated frame"},
  };
  for (const FrameCase& c : cases)
    EXPECT_EQ(codec_round_trip(c.frame, decode_page_original, encode_page_original), c.phrase) << c.name;
}

TEST(PageMessages, PageTerminals) {
  const auto terminal = [](std::uint32_t page, std::uint8_t o, std::uint8_t reason,
                           std::uint32_t result_page, std::uint32_t result_stamp,
                           std::uint64_t first_word = 1) {
    // The stamp follows the page, 0 with 0 and 5 otherwise, so the original passes its own check
    // and only the outcome can be refused.
    Wire w = page_original(0, page, page == 0 ? 0 : 5, 1, 5);
    return Bytes(outcome(w, o, reason, result_page, result_stamp, first_word));
  };
  // The first rows show the page rule: a new page may come back as 9, but page 4 may come back
  // only as 4. Reasons 31 and 32 then mark the edge of the list for outcome 3.
  const FrameCase cases[] = {
      {"new page written as 9", terminal(0, 0, 0, 9, 1), "round trip"},
      {"page 4 written as 4", terminal(4, 0, 0, 4, 1), "round trip"},
      {"page 4 written as 9", terminal(4, 0, 0, 9, 1), "page terminal"},
      {"written without a stamp", terminal(0, 0, 0, 9, 0), "page terminal"},
      {"outcome 1 reason 7", terminal(0, 1, 7, 0, 0), "round trip"},
      {"outcome 1 reason 8", terminal(0, 1, 8, 0, 0), "page terminal"},
      {"outcome 2 with a result", terminal(0, 2, 0, 1, 0), "page terminal"},
      {"outcome 3 reason 31", terminal(0, 3, 31, 0, 0), "round trip"},
      {"outcome 3 reason 32", terminal(0, 3, 32, 0, 0), "page terminal"},
      {"first word 0", terminal(0, 2, 0, 0, 0, 0), "page terminal"},
      {"outcome 4", terminal(0, 4, 0, 0, 0), "page terminal"},
  };
  for (const FrameCase& c : cases)
    EXPECT_EQ(codec_round_trip(c.frame, decode_page_terminal, encode_page_terminal), c.phrase) << c.name;
}

TEST(PageMessages, TargetPageCommands) {
  const auto terminal = [](std::uint8_t kind, std::uint8_t reason) {
    // Both originals are valid and the outcome is always 3, so acceptance depends on the reason
    // and on whether there is a target.
    Wire w = kind == 0 ? target_original(0, 0, 0) : target_original(1, 3, 4);
    return Bytes(outcome(w, 3, reason, 0, 0));
  };
  // Kind 2 and kind 3 fail at different layers: 2 is a valid document target that the command
  // refuses, while 3 is no valid target at all. The kind 17 row carries 60 zero bytes, which is 17
  // for the target and its word plus 43 for the operands.
  const FrameCase originals[] = {
      {"untargeted", target_original(0, 0, 0), "round trip"},
      {"targeted", target_original(1, 3, 4), "round trip"},
      {"kind 1 with value 0", target_original(1, 0, 4), "document target"},
      {"kind 0 with value 1", target_original(0, 1, 0), "document target"},
      {"kind 3", target_original(3, 0, 0), "document target"},
      {"kind 2", target_original(2, 0, 0), "target page operands"},
      {"untargeted with a word", target_original(0, 0, 4), "target page operands"},
      {"targeted without a word", target_original(1, 3, 0), "target page operands"},
      {"kind 17", Wire().u16(17).principal(1).repeat(0, 60), "target page original codec"},
  };
  for (const FrameCase& c : originals)
    EXPECT_EQ(codec_round_trip(c.frame, decode_target_page_original, encode_target_page_original),
              c.phrase)
        << c.name;
  // Reasons 31 and 32 swap their results between the two forms, which would expose one list being
  // used for both.
  const FrameCase terminals[] = {
      {"reason 31 untargeted", terminal(0, 31), "round trip"},
      {"reason 2 untargeted", terminal(0, 2), "round trip"},
      {"reason 31 targeted", terminal(1, 31), "target page terminal"},
      {"reason 32 targeted", terminal(1, 32), "round trip"},
      {"reason 32 untargeted", terminal(0, 32), "target page terminal"},
      {"reason 9 targeted", terminal(1, 9), "round trip"},
  };
  for (const FrameCase& c : terminals)
    EXPECT_EQ(codec_round_trip(c.frame, decode_target_page_terminal, encode_target_page_terminal),
              c.phrase)
        << c.name;
}

Wire& page_text(Wire& w, std::string_view text) {
  // The prefix is the real size of the text, independent of the count in the operands, so that a
  // test can make the two disagree.
  w.u16(text.size());
  for (char c : text) w.u8(static_cast<std::uint8_t>(c));
  return w;
}

// A page write whose principal words 1 to 6 fit scope words 1 to 11 as the rule asks: principal
// word 0 = scope word 0, word 1 = scope word 4, word 2 = scope word 2.
Wire page_write(std::string_view text, std::uint16_t text_bytes, std::uint8_t operation = 0,
                int scope_word = -1, std::uint64_t scope_value = 0) {
  Wire w = v8(66).scope(scope_word, scope_value);
  // The 1, 5 and 3 match scope words 0, 4 and 2. The three nines match nothing and show that the
  // later principal words are not compared.
  w.u16(17).u64(1).u64(5).u64(3).u64(9).u64(9).u64(9);
  operands(w, operation, 0, 0, 1, text_bytes);
  return page_text(w, text);
}

TEST(PageMessages, PageWriteFrames) {
  // Eight lines of 48 two-byte characters are 768 bytes, and seven line breaks make 775, which is
  // still within the bound of 800 bytes.
  std::string eight_lines;
  for (int line = 0; line < 8; ++line) {
    if (line > 0) eight_lines += "\n";
    for (int i = 0; i < 48; ++i) eight_lines += "\u00E9";
  }
  // The empty text's two-byte length is cut off and replaced by a length of 2 and two bytes. 0xC3
  // opens a two-byte character, but 0x28 cannot continue one; the operands also say 2, so only the
  // encoding is wrong.
  Wire bad_utf8 = page_write("", 2).cut(2).u16(2).u8(0xC3).u8(0x28);
  // Setting scope word 4 to 2 breaks its match with principal word 1, which is 5. The twelve-byte
  // text against a count of 11 fails with the same phrase, since both belong to one check.
  const FrameCase cases[] = {
      {"a text", page_write("hello\nworld", 11), "round trip"},
      {"eight full lines of two-byte characters", page_write(eight_lines, 775), "round trip"},
      {"text longer than the operands say", page_write("hello world!", 11), "page write scope"},
      {"scope word 7 zero", page_write("hello", 5, 0, 7, 0), "page write scope"},
      {"principal word 1 against scope word 1", page_write("hello", 5, 0, 4, 2),
       "page write scope"},
      {"text of 0 bytes", page_write("", 5), "page text bound"},
      {"text of 801 bytes", page_write("", 5).cut(2).u16(801).repeat('a', 801), "page text bound"},
      {"text not UTF-8", bad_utf8, "page text"},
      {"blank text", page_write("  ", 2), "page text"},
      {"text with a tab", page_write("a\tb", 3), "page text"},
      {"text cut short", page_write("hello", 5).cut(1), "truncated frame"},
      {"text and one more byte", page_write("hello", 5).u8(0), "trailing frame bytes"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;
}

TEST(PageMessages, PageTextEncoderRefusesWhatWouldWrap) {
  Bytes out;
  // Cut down to 16 bits, 70000 would become 4464. No decoded text can be this long, so the writer
  // is called directly.
  EXPECT_EQ(write_page_text(out, std::string(70000, 'a')).error().text(), "page text bound");
}

}  // namespace
}  // namespace kq::protocol
