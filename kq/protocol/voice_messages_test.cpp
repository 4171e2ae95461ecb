#include "kq/protocol/voice_messages.h"

#include <sstream>

#include <gtest/gtest.h>

#include "kq/protocol/household_frame.h"
#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

constexpr std::string_view kToken = "eyJhbGciOiJFUzI1NiJ9.eyJzdWIiOiJ2In0.c2lnbmF0dXJl_-";

Wire voice(std::uint8_t kind, std::uint16_t schema = 2) { return v8(53).u16(schema).u8(kind); }
Wire& text(Wire& w, std::string_view t) {
  w.u16(t.size());
  for (char c : t) w.u8(static_cast<std::uint8_t>(c));
  return w;
}
Wire& scope(Wire& w, int zero_word = -1, std::uint64_t number = 9) {
  w.u8(1).repeat(0, 15);
  for (int i = 0; i < 9; ++i) w.u64(i == zero_word ? 0 : i + 1);
  return w.u64(number);
}
Wire& media(Wire& w, std::uint64_t number = 4) { return w.u8(2).repeat(0, 15).repeat(0, 15).u8(3).u64(number); }

Wire connection(std::string_view endpoint, std::string_view token = kToken) {
  Wire w = voice(1);
  media(scope(w));
  text(w, endpoint);
  return text(w, token);
}

Wire policy(std::initializer_list<std::uint8_t> peers, std::uint64_t revision = 1,
            int zero_scope_word = -1, std::uint64_t extra_2 = 2) {
  Wire w = voice(0).u64(revision).scope(zero_scope_word, 0).u64(1).u64(extra_2).u8(1).u64(5)
               .u8(7).repeat(0, 31).u8(peers.size());
  for (std::uint8_t p : peers) w.repeat(0, 31).u8(p).u8(p % 2 + 1);
  return w;
}

struct Route {
  std::uint64_t number;
  std::string name;
  std::uint8_t peer;
  std::uint16_t a1 = 0, a2 = 0x7FFF, a3 = 80;
};

Wire routes(std::initializer_list<Route> list) {
  Wire w = voice(3);
  media(scope(w)).u8(list.size());
  for (const Route& r : list) {
    w.u64(r.number);
    text(w, r.name).u8(r.peer).repeat(0, 31).u16(r.a1).u16(r.a2).u16(r.a3);
  }
  return w;
}

Wire applied(int zero_field = -1) {
  Wire w = voice(4);
  media(scope(w));
  for (int i = 0; i < 2; ++i) w.u64(zero_field == i ? 0 : 7);
  for (int i = 2; i < 4; ++i) w.u8(zero_field == i ? 0 : 1).repeat(0, 31);
  return w.u64(zero_field == 4 ? 0 : 7);
}

TEST(VoiceMessages, Frames) {
  Wire sixty_four = voice(0).u64(1).scope().u64(1).u64(2).u8(0).u64(5).u8(7).repeat(0, 31).u8(64);
  for (int i = 1; i <= 64; ++i) sixty_four.repeat(0, 31).u8(i).u8(1);
  std::string endpoint_511 = "wss://a.example/";
  endpoint_511 += std::string(511 - endpoint_511.size(), 'p');
  const std::string long_name(65, 'a');
  const FrameCase cases[] = {
      {"schema 1", voice(0, 1), "voice schema"},
      {"schema 3", voice(0, 3), "voice schema"},
      {"kind 5", voice(5), "voice message kind"},
      {"policy without restrictions", policy({}), "round trip"},
      {"policy with 64 restrictions", sixty_four, "round trip"},
      {"policy with 65, nothing after", voice(0).u64(1).scope().u64(1).u64(2).u8(0).u64(5).u8(7)
                                            .repeat(0, 31).u8(65), "voice restriction count"},
      {"policy with equal peers", policy({3, 3}), "voice peer policy bounds/order"},
      {"policy in descending order", policy({4, 3}), "voice peer policy bounds/order"},
      {"policy with a zero peer", policy({0}), "voice peer identity"},
      {"policy restriction kind 3", policy({}).cut(1).u8(1).repeat(0, 31).u8(1).u8(3),
       "voice restriction kind"},
      {"policy enabled 2", voice(0).u64(1).scope().u64(1).u64(2).u8(2), "voice enabled flag"},
      {"revision 0 and a scope word 0", policy({}, 0, 3), "voice desired revision"},
      {"unit scope word 8 zero", policy({}, 1, 8), "voice selection route"},
      {"unit scope word 6 zero", policy({}, 1, 6), "voice scope"},
      {"second scope extra zero", policy({}, 1, -1, 0), "voice scope"},
      {"connection", connection("wss://voice.example/rtc"), "round trip"},
      {"connection endpoint of 5 bytes", connection("wss:/"), "voice endpoint grammar"},
      {"connection endpoint over https", connection("https://voice.example/rtc"),
       "voice endpoint grammar"},
      {"connection endpoint of 511 bytes", connection(endpoint_511), "voice endpoint grammar"},
      {"connection endpoint of 513 bytes", connection(endpoint_511 + "pp"), "voice text bound"},
      {"token of two pieces", connection("wss://v.example/a", "a.b"), "voice token shape"},
      {"token of four pieces", connection("wss://v.example/a", "a.b.c.d"), "voice token shape"},
      {"token with an empty piece", connection("wss://v.example/a", "a..c"), "voice token shape"},
      {"token with padding", connection("wss://v.example/a", "a.b.c="), "voice token shape"},
      {"token with a plus", connection("wss://v.example/a", "a.b+.c"), "voice token shape"},
      {"token of 2049 bytes", connection("wss://v.example/a", std::string(2049, 'a')),
       "voice text bound"},
      {"token not UTF-8", connection("wss://v.example/a", "a.\xFF.c"), "voice text encoding"},
      {"scope word 0, frame ends after the ninth", [] { Wire w = voice(2); return scope(w, 4).cut(8); }(),
       "voice scope"},
      {"delivery number 0", [] { Wire w = voice(2); return scope(w, -1, 0).u8(0); }(),
       "voice delivery identity"},
      {"media number 0", [] { Wire w = voice(4); return media(scope(w), 0); }(), "voice media identity"},
      {"unavailable, reason 5", [] { Wire w = voice(2); return scope(w).u8(5); }(), "round trip"},
      {"unavailable, reason 6", [] { Wire w = voice(2); return scope(w).u8(6); }(),
       "voice unavailable reason"},
      {"no routes", routes({}), "round trip"},
      {"routes at the acoustic bounds",
       routes({{1, "left_1", 1, 32767, 0x8001, 20000}, {2, "Right", 2, 0, 0x7FFF, 80}}), "round trip"},
      {"33 routes", [] { Wire w = voice(3); return media(scope(w)).u8(33); }(), "voice route count"},
      {"route with an empty name", routes({{1, "", 1}}), "voice track route"},
      {"route with a 65-byte name", routes({{1, long_name, 1}}), "voice text bound"},
      {"route with a hyphen", routes({{1, "a-b", 1}}), "voice track route"},
      {"route number 0", routes({{0, "a", 1}}), "voice track route"},
      {"route with a zero peer", routes({{1, "a", 0}}), "voice peer identity"},
      {"acoustic 1 at 0x8000", routes({{1, "a", 1, 0x8000}}), "voice acoustic bounds"},
      {"acoustic 2 at 0x8000", routes({{1, "a", 1, 0, 0x8000}}), "voice acoustic bounds"},
      {"acoustic 3 at 79", routes({{1, "a", 1, 0, 0, 79}}), "voice acoustic bounds"},
      {"acoustic 3 at 20001", routes({{1, "a", 1, 0, 0, 20001}}), "voice acoustic bounds"},
      {"routes sharing a number", routes({{1, "a", 1}, {1, "b", 2}}), "voice duplicate route"},
      {"routes sharing a name", routes({{1, "a", 1}, {2, "a", 2}}), "voice duplicate route"},
      {"routes sharing a peer", routes({{1, "a", 1}, {2, "b", 1}}), "voice duplicate route"},
      {"applied policy", applied(), "round trip"},
      {"applied word 2 zero", applied(1), "voice applied policy identity"},
      {"applied identity 1 zero", applied(2), "voice applied policy identity"},
      {"applied word 3 zero", applied(4), "voice applied policy identity"},
      {"applied and one more byte", applied().u8(0), "trailing frame bytes"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;
  EXPECT_EQ(Bytes(policy({1, 2})).size(), 6u + 158u + 66u);
  EXPECT_EQ(Bytes(applied()).size(), 6u + 228u);
}

TEST(VoiceMessages, TokenStaysOutOfTextsAndDebugForms) {
  const auto decoded = decode_frame(Bytes(connection("wss://voice.example/rtc")));
  ASSERT_TRUE(decoded);
  const auto& connection_record = std::get<VoiceConnection>(std::get<VoiceMessage>(*decoded).body);
  EXPECT_EQ(connection_record.token.value, kToken);
  std::ostringstream shown;
  shown << connection_record.token;
  EXPECT_EQ(shown.str().find(kToken), std::string::npos);
  EXPECT_EQ(::testing::PrintToString(connection_record.token).find(kToken), std::string::npos);
  for (const Bytes& frame : {Bytes(connection("wss://Voice.example/rtc")),
                             Bytes(connection("wss://voice.example/rtc", std::string(kToken) + "."))}) {
    const std::string refusal = phrase_of(frame);
    EXPECT_EQ(refusal.find(kToken), std::string::npos) << refusal;
  }
}

TEST(VoiceMessages, EncoderRefusesWhatWouldWrap) {
  VoiceRoutes many;
  many.routes.resize(300);
  const auto frame = encode_frame(RealmMessage{VoiceMessage{many}});
  ASSERT_FALSE(frame);
  EXPECT_EQ(frame.error().text(), "tag 53: voice route count");
  VoiceConnection huge;
  huge.token.value.assign(70000, 'a');
  Bytes out;
  EXPECT_EQ(encode_voice(out, VoiceMessage{huge}).error().text(), "voice text bound");
}

}  // namespace
}  // namespace kq::protocol
