/*
 * Builds access frames byte by byte and checks that each either survives decoding and encoding or
 * is refused with the expected phrase. Small builders lay down a valid prefix, then a test adds
 * one wrong value, so the phrase shows which check caught it. Many refused frames stop right after
 * the bad field, which also pins the order of the checks. Other tests look into decoded secrets,
 * make sure they stay out of printed text, and call the encoder and decode_access directly.
 */
#include "kq/protocol/access_messages.h"

#include <sstream>

#include <gtest/gtest.h>

#include "kq/protocol/household_frame.h"
#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

// The code verifier of RFC 7636, Appendix B.
constexpr std::string_view kRfc7636Verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
// The sixteen lower-case hexadecimal digits four times over, which makes the required 64
// characters.
const std::string kCode = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Writes what read_access_text expects: a 16-bit length, then the bytes. The length follows the
// text given, so an out-of-range text reaches the decoder with a truthful count.
Wire& text(Wire& w, std::string_view t) {
  w.u16(t.size());
  for (char c : t) w.u8(static_cast<std::uint8_t>(c));
  return w;
}

// The part every access frame shares, up to the end of the 16-byte identifier. One non-zero byte
// is enough for a valid identifier, so passing 0 as `id` gives the all-zero one that must be
// refused.
Wire access(std::uint8_t tag, std::uint16_t schema = 3, std::uint8_t id = 0x11) {
  return v8(tag).u16(schema).u8(id).repeat(0, 15);
}

// The second identity is all zero on purpose: unlike the world number, an identity of zeros is
// accepted.
Wire& head(Wire& w, std::uint64_t world = 6, std::uint16_t profile = 5) {
  return w.u64(world).repeat(0x40, 32).repeat(0, 32).u16(profile);
}

// The code has no length before it, unlike the two texts, so a replacement code must keep 64 bytes
// or the later fields shift.
Wire enroll(std::uint8_t tag, std::string_view redirect, std::string_view verifier = kRfc7636Verifier,
            std::string_view code = kCode) {
  Wire w = access(tag);
  head(w);
  for (char c : code) w.u8(static_cast<std::uint8_t>(c));
  text(w, verifier);
  return text(w, redirect);
}

std::string loopback(std::string_view port) {
  return "http://127.0.0.1:" + std::string(port) + "/callback";
}

TEST(AccessMessages, Enrollment) {
  // Each altered code keeps its 64 bytes and differs in one place, so only the grammar can refuse
  // it.
  std::string upper_code = kCode;
  upper_code[10] = 'A';
  std::string not_hex = kCode;
  not_hex[63] = 'g';
  std::string not_utf8 = kCode;
  // 0xC3 opens a two-byte UTF-8 sequence, but the '1' after it is no continuation byte. The frame
  // that uses this code has its two empty texts cut off, four bytes of lengths, which shows that
  // the code is refused before any text is read.
  not_utf8[0] = '\xC3';
  // Lengths decide between the bound and grammar phrases. Port 80 with a final slash makes 17 + 2
  // + 9 + 1 = 29 bytes, inside 27 to 31, so the grammar refuses it; port 65535 with the slash
  // makes 32 and fails the bound. Likewise 42 letters and a plus make 43 characters, long enough
  // for the verifier's grammar to be reached.
  const FrameCase cases[] = {
      {"loopback 8080", enroll(43, loopback("8080")), "round trip"},
      {"loopback 443", enroll(43, loopback("443")), "round trip"},
      {"loopback 65535", enroll(43, loopback("65535")), "round trip"},
      {"loopback 0", enroll(43, loopback("0")), "access redirect grammar"},
      {"loopback 08080", enroll(43, loopback("08080")), "access redirect grammar"},
      {"loopback 65536", enroll(43, loopback("65536")), "access redirect grammar"},
      {"loopback of six digits", enroll(43, loopback("100000")), "access text bound"},
      {"loopback to another host", enroll(43, "http://127.0.0.2:8080/callback"),
       "access redirect grammar"},
      {"loopback to another path", enroll(43, "http://127.0.0.1:8080/callbask"),
       "access redirect grammar"},
      {"loopback with a final slash", enroll(43, loopback("80") + "/"), "access redirect grammar"},
      {"loopback with a final slash, too long", enroll(43, loopback("65535") + "/"),
       "access text bound"},
      {"browser", enroll(50, "https://login.example/done"), "round trip"},
      {"browser to loopback", enroll(50, loopback("8080")), "browser redirect grammar"},
      {"browser of 10 bytes", enroll(50, "https://a/"), "access text bound"},
      {"verifier of 128 bytes", enroll(43, loopback("1"), std::string(128, '~')), "round trip"},
      {"verifier of 42 bytes", enroll(43, loopback("1"), std::string(42, 'a')), "access text bound"},
      {"verifier of 43 letters", enroll(43, loopback("1"), std::string(43, 'Z')), "round trip"},
      {"verifier with a plus", enroll(43, loopback("1"), std::string(42, 'a') + "+"),
       "access verifier grammar"},
      {"verifier with a slash", enroll(43, loopback("1"), std::string(42, 'a') + "/"),
       "access verifier grammar"},
      {"verifier not UTF-8", enroll(43, loopback("1"), std::string(42, 'a') + "\xFF"),
       "access text grammar"},
      {"code with an upper-case letter", enroll(43, loopback("1"), kRfc7636Verifier, upper_code),
       "access code grammar"},
      {"code with a g", enroll(43, loopback("1"), kRfc7636Verifier, not_hex), "access code grammar"},
      {"code not UTF-8, before the texts", enroll(43, "", "", not_utf8).cut(4), "access code grammar"},
      {"schema 2", access(43, 2), "access schema"},
      {"identifier zero", access(43, 3, 0), "access identifier"},
      {"world zero", [] { Wire w = access(44); return head(w, 0); }(), "access positive identifier"},
      {"profile 4", [] { Wire w = access(44); return head(w, 6, 4); }(), "access profile"},
      {"profile 6", [] { Wire w = access(44); return head(w, 6, 6); }(), "access profile"},
      {"enrolment and one more byte", enroll(43, loopback("1")).u8(0), "trailing frame bytes"},
  };
  // round_trip gives "round trip" or the phrase of the refusal, so one comparison serves both
  // kinds of case.
  for (const FrameCase& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;
}

// A round trip alone would not notice two fields swapped in both directions, so the decoded values
// are compared one by one.
TEST(AccessMessages, Rfc7636VerifierTravels) {
  const auto decoded = decode_frame(Bytes(enroll(43, loopback("8080"))));
  ASSERT_TRUE(decoded) << decoded.error().text();
  const auto& body = std::get<EnrollLoopback>(std::get<AccessMessage>(*decoded).body);
  EXPECT_EQ(body.enrollment.verifier.value, kRfc7636Verifier);
  EXPECT_EQ(body.enrollment.code.value, kCode);
  EXPECT_EQ(body.enrollment.redirect, loopback("8080"));
  // The challenge of the same appendix is itself of the verifier's form.
  EXPECT_TRUE(check_access_enrollment(kCode, "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM",
                                      loopback("1"), false));
}

TEST(AccessMessages, SecretsStayOutOfTextsAndDebugForms) {
  const auto decoded = decode_frame(Bytes(enroll(50, "https://login.example/done")));
  ASSERT_TRUE(decoded);
  const auto& enrollment = std::get<EnrollBrowser>(std::get<AccessMessage>(*decoded).body).enrollment;
  std::ostringstream shown;
  shown << enrollment.code << enrollment.verifier;
  EXPECT_EQ(shown.str().find(kCode), std::string::npos);
  EXPECT_EQ(shown.str().find(kRfc7636Verifier), std::string::npos);
  // GoogleTest prints values through this function when an expectation fails, so it is checked
  // apart from the stream form.
  EXPECT_EQ(::testing::PrintToString(enrollment.verifier).find(kRfc7636Verifier), std::string::npos);

  // Every refusal after the secrets were read is a fixed phrase.
  const Bytes refused[] = {enroll(50, "https://Login.example/done"),
                           enroll(43, loopback("0")),
                           enroll(43, loopback("1"), std::string(kRfc7636Verifier) + "+")};
  for (const Bytes& frame : refused) {
    const std::string text = phrase_of(frame);
    EXPECT_EQ(text.find(kCode), std::string::npos) << text;
    EXPECT_EQ(text.find(kRfc7636Verifier), std::string::npos) << text;
  }
}

// The message is put together by hand, so check_access_enrollment never sees the three-byte code
// and write_enrollment is the one to refuse it. The "tag 50: " in front of the phrase is added
// above encode_access, at the frame level.
TEST(AccessMessages, EncoderRefusesACodeItCannotWrite) {
  AccessMessage message;
  message.access_id[0] = 1;
  message.body = EnrollBrowser{{6, {}, {}}, {SecretText{"abc"}, SecretText{std::string(kRfc7636Verifier)}, "https://a/b"}};
  const auto frame = encode_frame(RealmMessage{message});
  ASSERT_FALSE(frame);
  EXPECT_EQ(frame.error().text(), "tag 50: validated ASCII code");
  EXPECT_EQ(frame.error().text().find("abc"), std::string::npos);
}

// Three non-zero words; passing 0 as `first` spoils the ticket at its first word.
Wire& ticket(Wire& w, std::uint64_t first = 1) { return w.u64(first).u64(2).u64(3); }
Wire& linked(Wire& w, std::uint8_t first = 0x22) { return w.u8(first).repeat(0, 15); }

// The arguments are the fields whose combinations matter; the ticket, the word 9 after it and the
// two words before the range stay fixed. status(1, 5, 3, 0, 0, 30000), for instance, is phase 1
// with word 5 and count 3, nothing for phase two, and the largest accepted range.
Wire status(std::uint8_t phase, std::uint64_t one_word, std::uint8_t one_count,
            std::uint64_t two_word, std::uint64_t two_key, std::uint32_t range) {
  Wire w = access(55).u8(1);
  return ticket(w).u64(9).u8(phase).u64(one_word).u8(one_count).u64(two_word).u64(two_key)
      .u64(0).u64(0xFFFF).u32(range);
}

TEST(AccessMessages, QueueAndAttachment) {
  // The builders hand back a reference to `w`, but a lambda's deduced return type drops the
  // reference, so the frame is copied out before `w` goes away.
  const auto join = [](std::uint8_t request) { Wire w = access(55).u8(0); return ticket(w).u8(request); };
  const auto attach_queued = [](std::uint8_t journal) {
    Wire w = access(45).u8(0);
    ticket(w).u64(4);
    return linked(w).u64(5).u8(journal);
  };
  const auto attach_enrolled = [](std::uint8_t enrollment) {
    Wire w = access(45).u8(1);
    return linked(w).u64(1).u64(2).u8(enrollment).repeat(7, 32).u64(3);
  };
  // Limits are tested from both sides: count 3 passes and 4 fails, range 99 and 30001 fail beside
  // 100 and 30000. Join 1 carries 16 bytes that may not all be zero, and a single set byte at the
  // end suffices. The phase 7 frame ends at the phase, so its phrase shows that an unknown phase
  // is refused before the fields after it are read.
  const FrameCase cases[] = {
      {"with a queue", [] { Wire w = access(44); return head(w).u64(1).u64(2).repeat(0, 32).u64(3).u64(4); }(),
       "round trip"},
      {"with a zero queue word", [] { Wire w = access(44); return head(w).u64(1).u64(2).repeat(0, 32).u64(3).u64(0); }(),
       "queue positive identifier"},
      {"join 0", join(0), "round trip"},
      {"join 2", join(2), "round trip"},
      {"join 1", join(1).repeat(0, 15).u8(1), "round trip"},
      {"join 1 all zero", join(1).repeat(0, 16), "queue join identity"},
      {"join 3", join(3).u64(8), "round trip"},
      {"join 3 zero", join(3).u64(0), "queue positive identifier"},
      {"join 4", join(4), "queue request kind"},
      {"ticket word 1 zero, cut short", access(55).u8(0).u64(0), "queue positive identifier"},
      {"direction 2", access(55).u8(2), "queue direction"},
      {"status phase 0", status(0, 0, 0, 0, 0, 100), "round trip"},
      {"status phase 1, count 3", status(1, 5, 3, 0, 0, 30000), "round trip"},
      {"status phase 1, count 4", status(1, 5, 4, 0, 0, 100), "queue status shape"},
      {"status phase 0, count 1", status(0, 0, 1, 0, 0, 100), "queue status shape"},
      {"status phase 1 without its word", status(1, 0, 0, 0, 0, 100), "queue status shape"},
      {"status phase 2", status(2, 0, 0, 5, 6, 100), "round trip"},
      {"status phase 2 without key", status(2, 0, 0, 5, 0, 100), "queue status shape"},
      {"status phase 3 with a phase-two word", status(3, 0, 0, 5, 0, 100), "queue status shape"},
      {"status range 99", status(0, 0, 0, 0, 0, 99), "queue status shape"},
      {"status range 30001", status(0, 0, 0, 0, 0, 30001), "queue status shape"},
      {"status phase 7, cut after it", [] { Wire w = access(55).u8(1); return ticket(w).u64(9).u8(7); }(),
       "queue phase"},
      {"attach queued, journal 2", attach_queued(2), "round trip"},
      {"attach queued, journal 3", attach_queued(3), "access journal presence"},
      {"attach enrolled", attach_enrolled(1), "round trip"},
      {"attach enrolled 2", attach_enrolled(2), "access enrollment"},
      {"attach kind 2", access(45).u8(2), "access attach kind"},
      {"attach with a zero link", [] { Wire w = access(45).u8(1); return linked(w, 0); }(), "access identifier"},
      {"with a ticket", [] { Wire w = access(46); ticket(w); return linked(w).u64(1).u64(2).u64(3).repeat(1, 64); }(),
       "round trip"},
      {"with a zero ticket word", [] { Wire w = access(46); return ticket(w, 0); }(), "queue positive identifier"},
      {"linked", [] { Wire w = access(47); return linked(w).u64(1).u64(2).repeat(0, 32).u64(3); }(), "round trip"},
      {"linked with identifier 3 zero", [] { Wire w = access(47); return linked(w).u64(1).u64(2).repeat(0, 32).u64(0); }(),
       "access positive identifier"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;
}

TEST(AccessMessages, TagOutsideTheFamily) {
  const Bytes body = access(43);
  // Position 7 is where the schema starts, just past the tag. The schema and identifier are valid,
  // so decoding gets as far as the switch on the tag, which is passed separately as 48 and need
  // not match the 43 in the bytes.
  WireCursor cursor{body, 7};
  EXPECT_EQ(decode_access(48, cursor).error().text(), "access tag");
}

}  // namespace
}  // namespace kq::protocol
