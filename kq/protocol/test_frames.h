// Frame builders shared by the protocol tests. They write bytes field by field, independently of
// the encoders under test.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>

#include <gtest/gtest.h>

#include "kq/base/bytes.h"
#include "kq/protocol/compatibility.h"
#include "kq/protocol/frame.h"

namespace kq::protocol::testing {

// Appends `value` as `width` little-endian bytes.
inline void put(Bytes& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// "VLV4", the wire version and the kind or tag byte.
inline Bytes frame_head(std::uint16_t wire_version, std::uint8_t kind_or_tag) {
  Bytes out = to_bytes("VLV4");
  put(out, wire_version, 2);
  out.push_back(kind_or_tag);
  return out;
}

inline Identity identity_of(std::uint8_t first) {
  Identity id{};
  for (std::size_t i = 0; i < id.size(); ++i) id[i] = static_cast<std::uint8_t>(first + i);
  return id;
}

inline CompatibilityTuple sample_tuple() {
  return {0x1122334455667788u, identity_of(0x40), identity_of(0x80), 6, 5};
}

// A whole reply frame with status 1, tuple fields as given.
inline Bytes reply_frame(std::uint64_t nonce, const CompatibilityTuple& tuple) {
  Bytes out = frame_head(8, 49);
  put(out, nonce, 8);
  out.push_back(1);
  put(out, tuple.world, 8);
  out.insert(out.end(), tuple.realm_namespace.begin(), tuple.realm_namespace.end());
  out.insert(out.end(), tuple.content_identity.begin(), tuple.content_identity.end());
  put(out, tuple.wire, 2);
  put(out, tuple.profile, 2);
  return out;
}

// A whole realm gate frame (wire version 4, kind 20).
inline Bytes gate_frame(std::uint8_t code, std::uint64_t value, std::uint64_t limit) {
  Bytes out = frame_head(4, 20);
  out.push_back(code);
  put(out, value, 8);
  put(out, limit, 8);
  return out;
}

inline Bytes concat(Bytes head, std::initializer_list<std::uint8_t> tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

inline Bytes concat(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// One row of a table of frames (or bodies) and the phrase each must give.
struct FrameCase {
  const char* name;
  Bytes frame;
  const char* phrase;
};

// Builds a frame or body field by field: `.u8(1).u16(2).u64(3)`.
struct Wire {
  Bytes bytes;
  Wire() = default;
  explicit Wire(Bytes head) : bytes(std::move(head)) {}
  Wire& u8(std::uint64_t v) { put(bytes, v, 1); return *this; }
  Wire& u16(std::uint64_t v) { put(bytes, v, 2); return *this; }
  Wire& u32(std::uint64_t v) { put(bytes, v, 4); return *this; }
  Wire& u64(std::uint64_t v) { put(bytes, v, 8); return *this; }
  Wire& raw(const Bytes& more) { bytes.insert(bytes.end(), more.begin(), more.end()); return *this; }
  Wire& repeat(std::uint8_t byte, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) bytes.push_back(byte);
    return *this;
  }
  // `n` u64 words first, first + 1, ...
  Wire& words(std::uint64_t first, int n) {
    for (int i = 0; i < n; ++i) u64(first + i);
    return *this;
  }
  // Eleven non-zero scope words 1 to 11, or with one word replaced.
  Wire& scope(int replaced = -1, std::uint64_t value = 0) {
    for (int i = 0; i < 11; ++i) u64(i == replaced ? value : i + 1);
    return *this;
  }
  Wire& principal(std::uint64_t first = 101) { return words(first, 6); }
  Wire& cut(std::size_t n) { bytes.resize(bytes.size() - n); return *this; }
  operator Bytes() const { return bytes; }
};

inline Wire v8(std::uint8_t tag) { return Wire(frame_head(8, tag)); }

// The fields of a household baseline that the tests vary; the defaults make a valid one.
struct BaselineFields {
  std::array<std::uint64_t, 11> scope{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  std::uint32_t facing = 0;        // heading 0, standing
  std::uint32_t tail_heading = 0;  // 0: absent
  std::uint64_t head_word_1 = 7;
  std::uint64_t tail_word_1 = 0;
  std::uint64_t tail_word_2 = 8;
  std::uint64_t tail_word_3 = 2;  // scope word 1
  std::uint8_t grant = 0;
  std::uint8_t state_byte_1 = 0;
};

// A pose of the facing word with its off-ground tail, all zero but the tail's heading.
inline Wire& off_ground_pose(Wire& w, std::uint32_t facing, std::uint32_t tail_heading = 0) {
  w.u64(1).u64(2).u32(3).u32(4).u32(5).u32(facing).u16(0).u16(0).u8(1);
  return w.u32(0).u8(0).u8(0).u16(0).u32(0).u16(0).u16(0).u32(tail_heading);
}

// Scope, pose with its off-ground tail, head words and identity.
inline Wire& baseline_head(Wire& w, const BaselineFields& f) {
  for (std::uint64_t word : f.scope) w.u64(word);
  off_ground_pose(w, f.facing, f.tail_heading);
  return w.u64(f.head_word_1).u64(0).repeat(0x5A, 32);
}

// Tail words, grant byte, last word and order state.
inline Wire& baseline_tail(Wire& w, const BaselineFields& f) {
  return w.u64(f.tail_word_1).u64(f.tail_word_2).u64(f.tail_word_3).u8(f.grant).u64(3)
      .u64(1).u64(2).u8(f.state_byte_1).u8(6);
}

// A household baseline with an empty equipment view of capacity 4.
inline Wire household_baseline(Wire w, const BaselineFields& f = {}) {
  baseline_head(w, f).u64(1).u64(2).u16(4).u8(0);
  return baseline_tail(w, f);
}

// The head of a welcome: the seven welcome scope words, an identity of `identity_byte` bytes
// and the member count.
inline Wire welcome_head(std::uint8_t tag, const std::array<std::uint64_t, 7>& words,
                         std::uint8_t identity_byte, std::uint64_t count) {
  Wire w = v8(tag);
  for (std::uint64_t word : words) w.u64(word);
  return w.repeat(identity_byte, 32).u8(count);
}

// The second of two welcome members, beside a default baseline: they share scope words 0 and 4
// and tail word 3 (scope word 1) and differ in words 2 and 9.
inline BaselineFields welcome_second_member() {
  BaselineFields f;
  f.scope[2] = 13;
  f.scope[9] = 20;
  return f;
}

// Welcome scope words that both members fit; word 4 names the first member's word 2.
inline constexpr std::array<std::uint64_t, 7> kWelcomeWords{5, 1, 1, 2, 3, 6, 7};

// A welcome of two members under `tag`; when `count` is 2, a default baseline and `second`
// follow, each written by `member` (a builder of the household or workday baseline).
template <class Member>
Wire two_member_welcome(std::uint8_t tag, const std::array<std::uint64_t, 7>& words, int count,
                        const BaselineFields& second, Member member) {
  Wire w = welcome_head(tag, words, 0x33, count);
  if (count != 2) return w;
  return member(member(w, BaselineFields{}), second);
}

// For a frame that decodes, its encoding must give the same bytes back: "round trip", or the
// reason it did not; else the decode error's phrase.
inline std::string round_trip(const Bytes& frame) {
  const auto decoded = decode_frame(frame);
  if (!decoded) return decoded.error().text();
  const auto encoded = encode_legacy_frame(*decoded);
  if (!encoded) return "encode refused: " + encoded.error().text();
  if (*encoded != frame) return "encoded differently";
  return "round trip";
}

// "accepted" for a frame that decodes, else the decode error's phrase.
inline std::string phrase_of(const Bytes& frame) {
  const auto decoded = decode_frame(frame);
  if (decoded) return "accepted";
  EXPECT_EQ(decoded.error().kind(), ErrorKind::decode);
  return decoded.error().text();
}

// The same for one codec pair over a record that is not a whole frame: the decoder must read
// all of `bytes`, and the encoder must write them back.
template <class Decode, class Encode>
std::string codec_round_trip(const Bytes& bytes, Decode decode, Encode encode) {
  WireCursor cursor{bytes, 0};
  const auto decoded = decode(cursor);
  if (!decoded) return decoded.error().text();
  if (cursor.position != bytes.size()) return "not all read";
  Bytes back;
  if constexpr (std::is_void_v<decltype(encode(back, *decoded))>) {
    encode(back, *decoded);
  } else {
    const auto written = encode(back, *decoded);
    if (!written) return "encode refused: " + written.error().text();
  }
  return back == bytes ? "round trip" : "encoded differently";
}

// The message of alternative I as built by default. A test over many alternatives walks a table
// of these, so that its checks are compiled once rather than once for every alternative.
template <std::size_t I>
RealmMessage default_message() {
  return RealmMessage{std::in_place_index<I>};
}

// default_message of the alternatives [First, First + N), in order.
template <std::size_t First, std::size_t N>
std::array<RealmMessage (*)(), N> default_messages() {
  return []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<RealmMessage (*)(), N>{&default_message<First + I>...};
  }(std::make_index_sequence<N>{});
}

}  // namespace kq::protocol::testing
