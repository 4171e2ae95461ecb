/*
 * Pins the byte layout, refusal texts and equality of compatibility messages, and the acceptance
 * rules of realm gates and voice capabilities. Most cases build a frame by hand with the helpers
 * of test_frames.h and compare it with the encoder's output, or compare the decoder's refusal with
 * an expected phrase. The refusal tables also fix the order of the checks, because a frame with
 * two defects must report a particular one. Encoder cases build messages that break a rule and
 * expect a refusal that leaves the output buffer empty.
 */
#include "kq/protocol/compatibility.h"

#include <gtest/gtest.h>

#include "kq/protocol/frame.h"
#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

// Seven head bytes, the last of them the tag 0x30 (48), and an eight-byte nonce make 15. The nonce
// 1 appears as 1 followed by seven zeros, which fixes little-endian order.
TEST(Compatibility, RequestFrameIsFifteenBytes) {
  const auto frame = encode_legacy_frame(RealmMessage{CompatibilityMessage::request(1)});
  ASSERT_TRUE(frame.has_value()) << frame.error().text();
  EXPECT_EQ(*frame, concat(frame_head(8, 0x30), {1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Compatibility, ReplyBodyAfterTheStatusIsSeventySixBytes) {
  const auto frame = encode_legacy_frame(
      RealmMessage{CompatibilityMessage::reply(7, sample_tuple())});
  ASSERT_TRUE(frame.has_value()) << frame.error().text();
  // The head takes 7 bytes, the nonce 8 and the status 1. The 76 of the tuple are 8 for the world,
  // 32 for each of the two identities and 2 each for wire and profile, 92 in all.
  EXPECT_EQ(frame->size(), 7u + 8u + 1u + 76u);
  EXPECT_EQ(*frame, reply_frame(7, sample_tuple()));
}

// Covers both tags, a reply with and without a tuple, and the largest nonce, ~0ull.
TEST(Compatibility, MessagesRoundTrip) {
  const CompatibilityMessage messages[] = {
      CompatibilityMessage::request(1),
      CompatibilityMessage::request(~0ull),
      CompatibilityMessage::reply(2),
      CompatibilityMessage::reply(3, sample_tuple()),
  };
  for (const CompatibilityMessage& message : messages) {
    const auto frame = encode_legacy_frame(RealmMessage{message});
    ASSERT_TRUE(frame.has_value()) << frame.error().text();
    const auto decoded = decode_frame(*frame);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().text();
    // decode_frame yields a variant, so the alternative is checked before it is dereferenced.
    const auto* back = std::get_if<CompatibilityMessage>(&*decoded);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(*back, message);
    // Equality of requests ignores the tuple, so a stray one would pass the comparison above. Its
    // presence is therefore compared separately.
    EXPECT_EQ(back->tuple.has_value(), message.tuple.has_value());
  }
}

// The expected phrases fix the order of checks: nonce, then status, then the complete tuple, then
// leftover bytes. A reply with nonce 0 and status 9 must therefore report the nonce.
TEST(Compatibility, DecodeRules) {
  CompatibilityTuple world0 = sample_tuple();
  world0.world = 0;
  CompatibilityTuple wire5 = sample_tuple();
  wire5.wire = 5;
  CompatibilityTuple profile4 = sample_tuple();
  profile4.profile = 4;
  // Apart from its nonce this reply is well formed, so the nonce is the one thing that can be
  // refused.
  Bytes status1_nonce0 = reply_frame(0, sample_tuple());
  Bytes cut_after_wire = reply_frame(9, sample_tuple());
  // The last two bytes are the profile, so the cut falls exactly on a field boundary.
  cut_after_wire.resize(cut_after_wire.size() - 2);
  // The tuple's rules are checked only once all five fields are read.
  Bytes world0_cut = reply_frame(9, world0);
  // Half of the profile is left. A decoder that judged the world as soon as it was read would
  // report the tuple here instead of the truncation.
  world0_cut.pop_back();

  struct Case {
    const char* name;
    Bytes frame;
    const char* phrase;
  };
  const Case cases[] = {
      {"request nonce 0", concat(frame_head(8, 48), {0, 0, 0, 0, 0, 0, 0, 0}),
       "compatibility nonce"},
      {"reply nonce 0 is refused before its status", status1_nonce0, "compatibility nonce"},
      {"reply nonce 0 with a bad status", concat(frame_head(8, 49), {0, 0, 0, 0, 0, 0, 0, 0, 9}),
       "compatibility nonce"},
      {"status 2", concat(frame_head(8, 49), {1, 0, 0, 0, 0, 0, 0, 0, 2}),
       "compatibility status"},
      {"status 255", concat(frame_head(8, 49), {1, 0, 0, 0, 0, 0, 0, 0, 255}),
       "compatibility status"},
      {"status 0", concat(frame_head(8, 49), {1, 0, 0, 0, 0, 0, 0, 0, 0}), "accepted"},
      {"status 0 and one more byte", concat(frame_head(8, 49), {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
       "trailing frame bytes"},
      {"request and one more byte", concat(frame_head(8, 48), {1, 0, 0, 0, 0, 0, 0, 0, 0}),
       "trailing frame bytes"},
      {"world 0", reply_frame(9, world0), "compatibility tuple"},
      {"wire 5", reply_frame(9, wire5), "compatibility tuple"},
      {"profile 4", reply_frame(9, profile4), "compatibility tuple"},
      {"tuple ends after wire", cut_after_wire, "truncated frame"},
      {"world 0 and the profile cut short", world0_cut, "truncated frame"},
      {"status 1 and one more byte", concat(reply_frame(9, sample_tuple()), {0}),
       "trailing frame bytes"},
  };
  // phrase_of gives "accepted" or the refusal text, so good and bad frames share one table. The
  // name identifies the failing row.
  for (const Case& c : cases) EXPECT_EQ(phrase_of(c.frame), c.phrase) << c.name;
}

TEST(Compatibility, EveryTruncationOfAReplyIsTruncatedFrame) {
  const Bytes whole = reply_frame(5, sample_tuple());
  // The uncut frame must be accepted first; otherwise the refusals below could have some cause
  // other than the cut.
  ASSERT_EQ(phrase_of(whole), "accepted");
  // From the header alone (the tag is missing) up to one byte short of the profile.
  for (std::size_t size = 6; size < whole.size(); ++size) {
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_EQ(phrase_of(cut), "truncated frame") << size;
  }
}

// Requests are equal when their nonces are. Replies also compare status and tuple, down to a
// single bit of either identity.
TEST(Compatibility, EqualityFollowsStatusAndTuple) {
  const CompatibilityTuple tuple = sample_tuple();
  // Copies the sample tuple, alters it through the callback and wraps it in a reply with nonce 1,
  // so the altered field is the sole difference from the message it is compared with.
  auto changed = [&](auto change) {
    CompatibilityTuple t = tuple;
    change(t);
    return CompatibilityMessage::reply(1, t);
  };
  // The factory makes a request without a tuple, so the stray one is assigned afterwards. The
  // encoder refuses such a message, yet equality still has to give an answer for it.
  CompatibilityMessage request_with_stray_tuple = CompatibilityMessage::request(1);
  request_with_stray_tuple.tuple = tuple;

  struct Case {
    const char* name;
    CompatibilityMessage a, b;
    bool equal;
  };
  const Case cases[] = {
      {"requests, same nonce", CompatibilityMessage::request(1), CompatibilityMessage::request(1),
       true},
      {"requests, other nonce", CompatibilityMessage::request(1), CompatibilityMessage::request(2),
       false},
      {"requests compare only the nonce", CompatibilityMessage::request(1),
       request_with_stray_tuple, true},
      {"request and reply", CompatibilityMessage::request(1), CompatibilityMessage::reply(1),
       false},
      {"replies without tuple", CompatibilityMessage::reply(1), CompatibilityMessage::reply(1),
       true},
      {"status 0 and status 1", CompatibilityMessage::reply(1),
       CompatibilityMessage::reply(1, tuple), false},
      {"same tuple", CompatibilityMessage::reply(1, tuple), CompatibilityMessage::reply(1, tuple),
       true},
      {"other nonce, same tuple", CompatibilityMessage::reply(1, tuple),
       CompatibilityMessage::reply(2, tuple), false},
      {"other world", CompatibilityMessage::reply(1, tuple),
       changed([](CompatibilityTuple& t) { t.world += 1; }), false},
      {"other namespace", CompatibilityMessage::reply(1, tuple),
       changed([](CompatibilityTuple& t) { t.realm_namespace[31] ^= 1; }), false},
      {"other content", CompatibilityMessage::reply(1, tuple),
       changed([](CompatibilityTuple& t) { t.content_identity[0] ^= 1; }), false},
      {"other wire", CompatibilityMessage::reply(1, tuple),
       changed([](CompatibilityTuple& t) { t.wire = 5; }), false},
      {"other profile", CompatibilityMessage::reply(1, tuple),
       changed([](CompatibilityTuple& t) { t.profile = 4; }), false},
  };
  // Both operand orders are tried, so a comparison that looks at just one side's status or tuple
  // is caught.
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.name;
    EXPECT_EQ(c.b == c.a, c.equal) << c.name;
  }
}

// These messages can be built in memory although no accepted frame yields them. The encoder has to
// refuse them, or it would emit frames its own decoder rejects.
TEST(Compatibility, EncoderRefusesWhatNoDecoderProduces) {
  CompatibilityTuple wire5 = sample_tuple();
  wire5.wire = 5;
  // reply(1) without a tuple has status 0. Overwriting the status makes the message claim a tuple
  // it does not hold.
  CompatibilityMessage tuple_missing = CompatibilityMessage::reply(1);
  tuple_missing.status = CompatibilityStatus::reply_with_tuple;
  CompatibilityMessage stray_tuple = CompatibilityMessage::request(1);
  stray_tuple.tuple = sample_tuple();

  struct Case {
    const char* name;
    CompatibilityMessage message;
    const char* text;
  };
  const Case cases[] = {
      {"request nonce 0", CompatibilityMessage::request(0),
       "validated household message: tag 48: compatibility nonce"},
      {"reply nonce 0", CompatibilityMessage::reply(0),
       "validated household message: tag 49: compatibility nonce"},
      {"status 1 without tuple", tuple_missing,
       "validated household message: tag 49: compatibility status"},
      {"request with a tuple", stray_tuple,
       "validated household message: tag 48: compatibility status"},
      {"tuple with wire 5", CompatibilityMessage::reply(1, wire5),
       "validated household message: tag 49: compatibility tuple"},
  };
  for (const Case& c : cases) {
    const auto frame = encode_legacy_frame(RealmMessage{c.message});
    ASSERT_FALSE(frame.has_value()) << c.name;
    EXPECT_EQ(frame.error().text(), c.text) << c.name;
    // The body encoder is also called directly, to show that it checks the message before
    // appending: a refusal after the nonce was written would leave eight bytes here.
    Bytes out;
    EXPECT_FALSE(encode_compatibility(c.message, out).has_value()) << c.name;
    EXPECT_TRUE(out.empty()) << c.name;
  }
}

// The rows fit this rule: code 30 passes when the limit is 0 or the value is below it, and code 31
// also needs a non-zero value. With limit 5, value 4 passes and 5 is refused; with limit 0, even
// ~0ull passes. Codes 29, 32 and 0 are refused.
TEST(RealmGate, Rules) {
  struct Case {
    std::uint8_t code;
    std::uint64_t value, limit;
    bool accepted;
  };
  const Case cases[] = {
      {30, 0, 0, true},  {30, 7, 0, true},   {30, 4, 5, true},  {30, 5, 5, false},
      {31, 0, 0, false}, {31, 5, 5, false},  {31, 4, 5, true},  {31, 1, 0, true},
      {31, ~0ull, 0, true}, {29, 1, 0, false}, {32, 1, 0, false}, {0, 0, 0, false},
  };
  for (const Case& c : cases) {
    const RealmGate gate{c.code, c.value, c.limit};
    const auto decoded = decode_frame(gate_frame(c.code, c.value, c.limit));
    const auto encoded = encode_legacy_frame(RealmMessage{gate});
    // A std::uint8_t streams as a character, so it is widened to print as a number in failure
    // messages.
    const int code = c.code;
    if (c.accepted) {
      ASSERT_TRUE(decoded.has_value()) << code << " " << c.value << " " << c.limit;
      EXPECT_EQ(std::get<RealmGate>(*decoded), gate);
      ASSERT_TRUE(encoded.has_value());
      EXPECT_EQ(*encoded, gate_frame(c.code, c.value, c.limit));
    } else {
      ASSERT_FALSE(decoded.has_value()) << code << " " << c.value << " " << c.limit;
      EXPECT_EQ(decoded.error().text(), "realm gate");
      ASSERT_FALSE(encoded.has_value());
      EXPECT_EQ(encoded.error().text(), "realm gate");
    }
  }
}

// Version 0 goes with an all-zero namespace and version 2 with a non-zero one. Versions 1, 3 and
// 0xFFFF are refused whatever the namespace.
TEST(VoiceCapability, VersionAndNamespaceAgree) {
  const Identity zero{};
  Identity one_byte{};
  // A single non-zero byte in the middle must be enough, so a check that looks at just the first
  // or last byte would fail.
  one_byte[17] = 1;
  struct Case {
    std::uint16_t version;
    Identity space;
    bool accepted;
  };
  const Case cases[] = {
      {0, zero, true},      {2, one_byte, true},  {0, one_byte, false}, {2, zero, false},
      {1, zero, false},     {1, one_byte, false}, {3, zero, false},     {3, one_byte, false},
      {0xFFFF, one_byte, false},
  };
  for (const Case& c : cases) {
    const auto checked = check_voice_capability(c.version, c.space);
    EXPECT_EQ(checked.has_value(), c.accepted) << c.version;
    if (checked) {
      EXPECT_EQ(checked->voice_version, c.version);
      EXPECT_EQ(checked->voice_namespace, c.space);
    } else {
      EXPECT_EQ(checked.error().text(), "capability voice version/namespace");
    }
  }
}

}  // namespace
}  // namespace kq::protocol
