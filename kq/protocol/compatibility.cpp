#include "kq/protocol/compatibility.h"

#include <algorithm>

namespace kq::protocol {
namespace {

bool tuple_valid(const CompatibilityTuple& tuple) {
  return tuple.world != 0 && tuple.wire == kCompatibilityWire &&
         tuple.profile == kCompatibilityProfile;
}

bool gate_valid(const RealmGate& gate) {
  if (gate.gate_code != 30 && gate.gate_code != 31) return false;
  if (gate.gate_code == 31 && gate.gate_value == 0) return false;
  return gate.gate_limit == 0 || gate.gate_value < gate.gate_limit;
}

void append_identity(Bytes& out, const Identity& identity) {
  out.insert(out.end(), identity.begin(), identity.end());
}

}  // namespace

CompatibilityMessage CompatibilityMessage::request(std::uint64_t nonce) {
  return {nonce, CompatibilityStatus::request, std::nullopt};
}

CompatibilityMessage CompatibilityMessage::reply(std::uint64_t nonce) {
  return {nonce, CompatibilityStatus::reply_without_tuple, std::nullopt};
}

CompatibilityMessage CompatibilityMessage::reply(std::uint64_t nonce,
                                                 const CompatibilityTuple& tuple) {
  return {nonce, CompatibilityStatus::reply_with_tuple, tuple};
}

std::uint8_t CompatibilityMessage::tag() const {
  return status == CompatibilityStatus::request ? kCompatibilityRequestTag
                                                : kCompatibilityReplyTag;
}

bool operator==(const CompatibilityMessage& a, const CompatibilityMessage& b) {
  if (a.nonce != b.nonce || a.status != b.status) return false;
  return a.status != CompatibilityStatus::reply_with_tuple || a.tuple == b.tuple;
}

Result<CompatibilityMessage> decode_compatibility(std::uint8_t tag, WireCursor& cursor) {
  const std::uint64_t nonce = KQ_TRY(read_wire_u64(cursor));
  if (nonce == 0) return decode_failure("compatibility nonce");
  if (tag == kCompatibilityRequestTag) return CompatibilityMessage::request(nonce);
  // The dispatcher hands over only tags 48 and 49.
  if (tag != kCompatibilityReplyTag) return decode_failure("compatibility status");

  const std::uint8_t status = KQ_TRY(read_wire_u8(cursor));
  if (status == 0) return CompatibilityMessage::reply(nonce);
  if (status != 1) return decode_failure("compatibility status");
  CompatibilityTuple tuple;
  tuple.world = KQ_TRY(read_wire_u64(cursor));
  tuple.realm_namespace = KQ_TRY(read_wire_identity(cursor));
  tuple.content_identity = KQ_TRY(read_wire_identity(cursor));
  tuple.wire = KQ_TRY(read_wire_u16(cursor));
  tuple.profile = KQ_TRY(read_wire_u16(cursor));
  if (!tuple_valid(tuple)) return decode_failure("compatibility tuple");
  return CompatibilityMessage::reply(nonce, tuple);
}

Status encode_compatibility(const CompatibilityMessage& message, Bytes& out) {
  if (message.nonce == 0) return decode_failure("compatibility nonce");
  if (message.status != CompatibilityStatus::request &&
      message.status != CompatibilityStatus::reply_without_tuple &&
      message.status != CompatibilityStatus::reply_with_tuple)
    return decode_failure("compatibility status");
  const bool with_tuple = message.status == CompatibilityStatus::reply_with_tuple;
  if (with_tuple != message.tuple.has_value()) return decode_failure("compatibility status");
  if (with_tuple && !tuple_valid(*message.tuple)) return decode_failure("compatibility tuple");

  out.push_back(message.tag());
  write_wire_u64(out, message.nonce);
  if (message.status == CompatibilityStatus::request) return ok();
  out.push_back(with_tuple ? 1 : 0);
  if (with_tuple) {
    const CompatibilityTuple& tuple = *message.tuple;
    write_wire_u64(out, tuple.world);
    append_identity(out, tuple.realm_namespace);
    append_identity(out, tuple.content_identity);
    write_wire_u16(out, tuple.wire);
    write_wire_u16(out, tuple.profile);
  }
  return ok();
}

Result<RealmGate> decode_realm_gate(WireCursor& cursor) {
  RealmGate gate;
  gate.gate_code = KQ_TRY(read_wire_u8(cursor));
  gate.gate_value = KQ_TRY(read_wire_u64(cursor));
  gate.gate_limit = KQ_TRY(read_wire_u64(cursor));
  if (!gate_valid(gate)) return decode_failure("realm gate");
  return gate;
}

Status encode_realm_gate(const RealmGate& gate, Bytes& out) {
  if (!gate_valid(gate)) return decode_failure("realm gate");
  out.push_back(gate.gate_code);
  write_wire_u64(out, gate.gate_value);
  write_wire_u64(out, gate.gate_limit);
  return ok();
}

Result<VoiceCapability> check_voice_capability(std::uint16_t voice_version,
                                               const Identity& voice_namespace) {
  const bool zero = std::all_of(voice_namespace.begin(), voice_namespace.end(),
                                [](std::uint8_t b) { return b == 0; });
  const bool valid = (voice_version == 0 && zero) || (voice_version == 2 && !zero);
  if (!valid) return decode_failure("capability voice version/namespace");
  return VoiceCapability{voice_version, voice_namespace};
}

}  // namespace kq::protocol
