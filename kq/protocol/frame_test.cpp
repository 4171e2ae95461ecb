/*
 * Pins down the frame envelope from both sides. The decoding tests feed damaged or mismatched
 * heads and compare the phrase that comes back, which also fixes the order in which the checks
 * run. The encoding tests build the legacy variants and compare the head written for each with a
 * list kept here, apart from the encoder's own table.
 */
#include "kq/protocol/frame.h"

#include <cstddef>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

TEST(Frame, EnvelopeFailures) {
  const Bytes gate = gate_frame(30, 0, 0);
  // A reply padded with zeros to exactly the bound: it passes the size check, its body decodes,
  // and the padding is then reported as trailing bytes.
  Bytes sized_4096 = reply_frame(1, sample_tuple());
  sized_4096.resize(4096, 0);
  Bytes sized_4097 = sized_4096;
  sized_4097.push_back(0);
  // The gate at the front would decode, so this frame shows that the size is checked first;
  // otherwise the phrase would be about trailing bytes.
  Bytes valid_then_4097 = gate;
  valid_then_4097.resize(4097, 0);

  struct Case {
    const char* name;
    Bytes frame;
    const char* phrase;
  };
  // Where two faults meet, the expected phrase tells which check comes first. Wire 5 with no kind
  // is truncated, not an unknown version, since the length is tested before the pair. Wire 0x0108
  // has 8 as its low byte and fails if the high byte is ignored.
  const Case cases[] = {
      {"empty", {}, "truncated frame"},
      {"three bytes", to_bytes("VLV"), "truncated frame"},
      {"four bytes, not the magic", to_bytes("VLV5"), "wire version"},
      {"wrong magic, long frame", concat(to_bytes("XLV4"), {8, 0, 48, 1, 0, 0, 0, 0, 0, 0, 0}),
       "wire version"},
      {"magic and one byte", concat(to_bytes("VLV4"), {1}), "truncated frame"},
      {"wire 2 and no kind", concat(to_bytes("VLV4"), {2, 0}), "truncated frame"},
      {"wire 5 and no kind", concat(to_bytes("VLV4"), {5, 0}), "truncated frame"},
      {"wire 8 and no tag", concat(to_bytes("VLV4"), {8, 0}), "truncated frame"},
      {"wire 0", frame_head(0, 1), "wire version/tag"},
      {"wire 5", frame_head(5, 20), "wire version/tag"},
      {"wire 7", frame_head(7, 20), "wire version/tag"},
      {"wire 9", frame_head(9, 48), "wire version/tag"},
      {"wire 0x0108", frame_head(0x0108, 48), "wire version/tag"},
      {"wire 1, kind 11", frame_head(1, 11), "wire version/tag"},
      {"wire 1, kind 0", frame_head(1, 0), "wire version/tag"},
      {"wire 3, kind 20", frame_head(3, 20), "wire version/tag"},
      {"wire 4, kind 19", frame_head(4, 19), "wire version/tag"},
      {"wire 4, kind 21", frame_head(4, 21), "wire version/tag"},
      {"realm gate", gate, "accepted"},
      {"realm gate cut short", Bytes(gate.begin(), gate.end() - 1), "truncated frame"},
      {"realm gate and one more byte", concat(gate, {0}), "trailing frame bytes"},
      {"4096 bytes pass the bound", sized_4096, "trailing frame bytes"},
      {"4097 bytes", sized_4097, "frame bound"},
      {"4097 bytes behind a valid gate", valid_then_4097, "frame bound"},
  };
  for (const Case& c : cases) EXPECT_EQ(phrase_of(c.frame), c.phrase) << c.name;
}

// Every kind belongs to exactly one wire version; kinds without a body codec are refused with
// a phrase of their own rather than read in part.
TEST(Frame, LegacyKindsBelongToTheirWireVersion) {
  // Wire version, then its first and last kind, both included: 10 + 6 + 3 + 1 = 20 kinds in all.
  const std::pair<std::uint16_t, std::pair<int, int>> versions[] = {
      {1, {1, 10}}, {2, {11, 16}}, {3, {17, 19}}, {4, {20, 20}}};
  for (const auto& [version, range] : versions) {
    for (int kind = 0; kind < 256; ++kind) {
      // The same filler follows whichever kind is tried and need not be a valid body. A kind that
      // belongs may decode or fail in any other way, so the test below only rules out the phrase
      // for a bad pair.
      const Bytes frame = concat(frame_head(version, static_cast<std::uint8_t>(kind)),
                                 {31, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
      const std::string phrase = phrase_of(frame);
      if (kind < range.first || kind > range.second)
        EXPECT_EQ(phrase, "wire version/tag") << version << "/" << kind;
      else
        EXPECT_NE(phrase, "wire version/tag") << version << "/" << kind;
    }
  }
}

// A legacy message is variant `number` and is written behind the head of its kind and wire
// version; the realm gate (kind 20) has a test of its own.
void expect_legacy_head(const RealmMessage& message, int number, int kind, int version) {
  EXPECT_EQ(variant_number(message), number);
  if (kind == 20) return;
  const auto frame = encode_legacy_frame(message);
  // Stops this helper before the frame is dereferenced; the caller's loop goes on to the next
  // message.
  ASSERT_TRUE(frame) << kind << ": " << frame.error().text();
  // Four magic bytes, two of version and one of kind. The body behind them is not compared.
  EXPECT_EQ(Bytes(frame->begin(), frame->begin() + 7),
            frame_head(static_cast<std::uint16_t>(version), static_cast<std::uint8_t>(kind)));
}

TEST(Frame, LegacyVariantsEncodeWithTheirKindAndWireVersion) {
  // The gate is compared as a whole frame, body included.
  const auto gate = encode_legacy_frame(RealmMessage{RealmGate{31, 4, 5}});
  ASSERT_TRUE(gate.has_value());
  EXPECT_EQ(*gate, gate_frame(31, 4, 5));

  // Variants 51 to 70 in order, and the frame head each is written with.
  const int kinds[] = {17, 18, 19, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8, 20, 9, 10};
  // Runs parallel to the kinds: index 17 is kind 20 with version 4, for variant 68. Swapping two
  // different entries in the encoder's table keeps its size and still compiles, but fails here.
  const int versions[] = {3, 3, 3, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 4, 1, 1};
  // The first argument skips the variants before the legacy ones, and 20 takes in variants 51 to
  // 70. The elements are called to get their messages.
  const auto messages = default_messages<kFirstLegacyVariant - kFirstVariant, 20>();
  for (std::size_t i = 0; i < messages.size(); ++i)
    expect_legacy_head(messages[i](), kFirstLegacyVariant + static_cast<int>(i), kinds[i], versions[i]);
}

}  // namespace
}  // namespace kq::protocol
