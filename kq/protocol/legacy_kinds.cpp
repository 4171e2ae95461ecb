/*
 * Translates legacy message bodies between wire bytes and records. Each kind has a decoder that
 * reads its fields in wire order and stops at the first failure, and an encode_legacy_body
 * overload, picked by the record's type, that writes them back in the same order. The two sides
 * share no field table, so a layout change must be made in both. Kinds 10, 17 and 19 add rules of
 * their own when decoded; on encoding only kind 10's event count is tested.
 */
#include "kq/protocol/legacy_kinds.h"

#include "kq/base/decode.h"
#include "kq/protocol/list_elements.h"

namespace kq::protocol {
namespace {

// Used when decoding and when encoding, so the encoder cannot write a list that the decoder would
// refuse as too long.
constexpr std::size_t kEventBound = 24;

// Lets the encoders write words and identities with one name. It always writes eight bytes: a
// narrower integer passed here would be widened silently, so those fields use their own write
// calls.
void put(Bytes& out, std::uint64_t word) { write_wire_u64(out, word); }
// Written as bare bytes with no length in front, matching read_wire_identity in the decoders.
void put(Bytes& out, const Identity& identity) {
  out.insert(out.end(), identity.begin(), identity.end());
}

// Reads one list element for collect_list. Its counterpart is the loop in kind 10's encoder, and
// after the scope both handle 30 bytes: three words, two single bytes and a u32.
Result<DiagnosticEvent> decode_event(WireCursor& cursor) {
  DiagnosticEvent e;
  e.scope = KQ_TRY(read_unit_scope(cursor));
  e.word_1 = KQ_TRY(read_wire_u64(cursor));
  e.word_2 = KQ_TRY(read_wire_u64(cursor));
  e.word_3 = KQ_TRY(read_wire_u64(cursor));
  e.byte_1 = KQ_TRY(read_wire_u8(cursor));
  e.byte_2 = KQ_TRY(read_wire_u8(cursor));
  e.value = KQ_TRY(read_wire_u32(cursor));
  return e;
}

}  // namespace

Result<LegacyKind1> decode_legacy_kind1(WireCursor& cursor) {
  LegacyKind1 b;
  b.word_1 = KQ_TRY(read_wire_u64(cursor));
  b.identity_1 = KQ_TRY(read_wire_identity(cursor));
  b.identity_2 = KQ_TRY(read_wire_identity(cursor));
  b.word_2 = KQ_TRY(read_wire_u64(cursor));
  return b;
}

// The two scopes are read by different functions and stand side by side, so swapping them would
// shift every later field.
Result<LegacyKind2> decode_legacy_kind2(WireCursor& cursor) {
  LegacyKind2 b;
  b.scope = KQ_TRY(read_unit_scope(cursor));
  b.welcome = KQ_TRY(read_welcome_scope(cursor));
  b.identity = KQ_TRY(read_wire_identity(cursor));
  b.pose = KQ_TRY(decode_ground_pose(cursor));
  b.word = KQ_TRY(read_wire_u64(cursor));
  return b;
}

Result<LegacyKind4> decode_legacy_kind4(WireCursor& cursor) {
  LegacyKind4 b;
  b.scope = KQ_TRY(read_unit_scope(cursor));
  b.pose = KQ_TRY(decode_ground_pose(cursor));
  b.word_1 = KQ_TRY(read_wire_u64(cursor));
  b.value_32 = KQ_TRY(read_wire_u32(cursor));
  b.value_16 = KQ_TRY(read_wire_u16(cursor));
  b.word_2 = KQ_TRY(read_wire_u64(cursor));
  return b;
}

Result<LegacyKind5> decode_legacy_kind5(WireCursor& cursor) {
  LegacyKind5 b;
  b.word_1 = KQ_TRY(read_wire_u64(cursor));
  b.word_2 = KQ_TRY(read_wire_u64(cursor));
  b.identity = KQ_TRY(read_wire_identity(cursor));
  b.word_3 = KQ_TRY(read_wire_u64(cursor));
  return b;
}

Result<LegacyKind6> decode_legacy_kind6(WireCursor& cursor) {
  // Any byte value is accepted. If the read fails, KQ_TRY leaves the function before a record is
  // built.
  return LegacyKind6{KQ_TRY(read_wire_u8(cursor))};
}

Result<LegacyKind7> decode_legacy_kind7(WireCursor& cursor) {
  LegacyKind7 b;
  b.scope = KQ_TRY(read_welcome_scope(cursor));
  b.identity = KQ_TRY(read_wire_identity(cursor));
  return b;
}

Result<LegacyKind8> decode_legacy_kind8(WireCursor& cursor) {
  return LegacyKind8{KQ_TRY(read_wire_u8(cursor))};
}

Result<LegacyKind9> decode_legacy_kind9(WireCursor& cursor) {
  return LegacyKind9{KQ_TRY(read_wire_u64(cursor))};
}

Result<LegacyKind10> decode_legacy_kind10(WireCursor& cursor) {
  LegacyKind10 b;
  b.word_0 = KQ_TRY(read_wire_u64(cursor));
  b.status = KQ_TRY(read_wire_u8(cursor));
  // Tested as soon as it is read, so a status of 4 gets this text even when the frame ends right
  // after it.
  if (b.status > 3) return decode_failure("diagnostic status");
  // Taken by reference so that each read lands in the array. The number of words is fixed by the
  // array and is not on the wire.
  for (std::uint64_t& word : b.words) word = KQ_TRY(read_wire_u64(cursor));
  const std::uint8_t count = KQ_TRY(read_wire_u8(cursor));
  // A count of 25 is refused before any event is read; a count of 0 gives an empty list.
  if (count > kEventBound) return decode_failure("diagnostic event bound");
  b.events = KQ_TRY(collect_list(cursor, count, decode_event));
  return b;
}

Result<LegacyKind11> decode_legacy_kind11(WireCursor& cursor) {
  LegacyKind11 b;
  b.word = KQ_TRY(read_wire_u64(cursor));
  b.identity_1 = KQ_TRY(read_wire_identity(cursor));
  b.identity_2 = KQ_TRY(read_wire_identity(cursor));
  return b;
}

Result<LegacyKind16> decode_legacy_kind16(WireCursor& cursor) {
  LegacyKind16 b;
  b.scope = KQ_TRY(read_unit_scope(cursor));
  b.word_1 = KQ_TRY(read_wire_u64(cursor));
  b.word_2 = KQ_TRY(read_wire_u64(cursor));
  b.identity = KQ_TRY(read_wire_identity(cursor));
  return b;
}

// Same run of fields as kind 1, followed by a u16.
Result<LegacyKind17> decode_legacy_kind17(WireCursor& cursor) {
  LegacyKind17 b;
  b.word_1 = KQ_TRY(read_wire_u64(cursor));
  b.identity_1 = KQ_TRY(read_wire_identity(cursor));
  b.identity_2 = KQ_TRY(read_wire_identity(cursor));
  b.word_2 = KQ_TRY(read_wire_u64(cursor));
  // Only compared, then dropped, since 1 is the sole value accepted; the encoder writes it back as
  // a constant.
  if (KQ_TRY(read_wire_u16(cursor)) != 1) return decode_failure("recovery capability");
  return b;
}

Result<LegacyKind19> decode_legacy_kind19(WireCursor& cursor) {
  LegacyKind19 b;
  b.scope = KQ_TRY(read_unit_scope(cursor));
  b.word_a = KQ_TRY(read_wire_u64(cursor));
  b.word_b = KQ_TRY(read_wire_u64(cursor));
  b.first = KQ_TRY(read_wire_u64(cursor));
  b.last = KQ_TRY(read_wire_u64(cursor));
  b.word_c = KQ_TRY(read_wire_u64(cursor));
  // The range may hold a single value: 5 to 5 passes, while 0 to 5 and 6 to 5 are refused. word_b
  // and word_a repeat scope words 2 and 4 and must agree with them. All fields are read first, so
  // a body cut short fails as a read, not with this text.
  if (b.first < 1 || b.first > b.last || b.word_c == 0 || b.word_b != b.scope.words[2] ||
      b.word_a != b.scope.words[4])
    return decode_failure("retired scope/range");
  return b;
}

Status encode_legacy_body(Bytes& out, const LegacyKind1& b) {
  // The comma operator runs its operands from left to right, so the bytes are sure to come out in
  // this order.
  put(out, b.word_1), put(out, b.identity_1), put(out, b.identity_2), put(out, b.word_2);
  return ok();
}

Status encode_legacy_body(Bytes& out, const LegacyKind2& b) {
  write_unit_scope(out, b.scope);
  write_welcome_scope(out, b.welcome);
  put(out, b.identity);
  // The false matches decode_ground_pose: a ground pose has no off-ground tail after it, unlike
  // the pose in a household baseline.
  encode_pose(out, b.pose, false);
  put(out, b.word);
  return ok();
}

Status encode_legacy_body(Bytes& out, const LegacyKind4& b) {
  write_unit_scope(out, b.scope);
  encode_pose(out, b.pose, false);
  put(out, b.word_1);
  write_wire_u32(out, b.value_32);
  write_wire_u16(out, b.value_16);
  put(out, b.word_2);
  return ok();
}

Status encode_legacy_body(Bytes& out, const LegacyKind5& b) {
  put(out, b.word_1), put(out, b.word_2), put(out, b.identity), put(out, b.word_3);
  return ok();
}

Status encode_legacy_body(Bytes& out, const LegacyKind6& b) {
  out.push_back(b.value);
  return ok();
}

Status encode_legacy_body(Bytes& out, const LegacyKind7& b) {
  write_welcome_scope(out, b.scope);
  put(out, b.identity);
  return ok();
}

Status encode_legacy_body(Bytes& out, const LegacyKind8& b) {
  // Same single byte as kind 6; only the record's type tells the two overloads apart.
  out.push_back(b.value);
  return ok();
}

Status encode_legacy_body(Bytes& out, const LegacyKind9& b) {
  put(out, b.word);
  return ok();
}

// The limit on status is applied when decoding; here only the number of events can cause a
// refusal.
Status encode_legacy_body(Bytes& out, const LegacyKind10& b) {
  put(out, b.word_0);
  out.push_back(b.status);
  for (std::uint64_t word : b.words) put(out, word);
  // The count must come after the five words and just before the events. When it is refused, the
  // earlier fields are already in out, so the buffer should be dropped.
  KQ_TRY(encode_count_u8(out, b.events.size(), kEventBound, "diagnostic event bound"));
  // Must follow the field order of decode_event.
  for (const DiagnosticEvent& e : b.events) {
    write_unit_scope(out, e.scope);
    put(out, e.word_1), put(out, e.word_2), put(out, e.word_3);
    out.push_back(e.byte_1);
    out.push_back(e.byte_2);
    write_wire_u32(out, e.value);
  }
  return ok();
}

Status encode_legacy_body(Bytes& out, const LegacyKind11& b) {
  put(out, b.word), put(out, b.identity_1), put(out, b.identity_2);
  return ok();
}

Status encode_legacy_body(Bytes& out, const LegacyKind16& b) {
  write_unit_scope(out, b.scope);
  put(out, b.word_1), put(out, b.word_2), put(out, b.identity);
  return ok();
}

Status encode_legacy_body(Bytes& out, const LegacyKind17& b) {
  put(out, b.word_1), put(out, b.identity_1), put(out, b.identity_2), put(out, b.word_2);
  // The decoder refuses any other value here, so this constant and its test must change together.
  write_wire_u16(out, 1);
  return ok();
}

Status encode_legacy_body(Bytes& out, const LegacyKind19& b) {
  write_unit_scope(out, b.scope);
  // Listed in the order in which the decoder reads them, with word_c after the range. The range
  // and scope rules are not tested again here.
  for (std::uint64_t word : {b.word_a, b.word_b, b.first, b.last, b.word_c}) put(out, word);
  return ok();
}

}  // namespace kq::protocol
