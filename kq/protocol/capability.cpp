/*
 * Reads and writes the capability message, whose tag decides whether a voice part and an admission
 * version follow the common part. The decoder gets the tag from its caller and starts behind it,
 * while the encoder derives the tag from the presence of voice and writes it itself.
 */
#include "kq/protocol/capability.h"

#include <algorithm>

#include "kq/base/decode.h"

namespace kq::protocol {
namespace {

// Both numbers are written by the encoder and demanded by the decoder, so raising one makes it
// refuse frames that carry the old number.
constexpr std::uint16_t kCapabilitySchema = 3;
constexpr std::uint16_t kAdmissionVersion = 1;

}  // namespace

Result<CapabilityMessage> decode_capability(std::uint8_t tag, WireCursor& cursor) {
  if (KQ_TRY(read_wire_u16(cursor)) != kCapabilitySchema)
    return decode_failure("capability schema");
  CapabilityMessage message;
  message.capability_id = KQ_TRY(read_wire_bytes16(cursor));
  message.capability_word = KQ_TRY(read_wire_u64(cursor));
  message.first_block = KQ_TRY(read_wire_identity(cursor));
  message.second_block = KQ_TRY(read_wire_identity(cursor));
  // The identity is judged only after both blocks are read, so a frame that is cut short reports
  // truncation even if its id is zero.
  const bool id_zero = std::all_of(message.capability_id.begin(), message.capability_id.end(),
                                   [](std::uint8_t b) { return b == 0; });
  if (id_zero || message.capability_word == 0) return decode_failure("capability identity");
  if (tag == kCapabilityTag) return message;
  // Tags are told apart only here, so a bad common part is reported before a wrong tag.
  if (tag != kCapabilityWithVoiceTag) return decode_failure("capability direction");
  const std::uint16_t voice_version = KQ_TRY(read_wire_u16(cursor));
  const Identity voice_namespace = KQ_TRY(read_wire_identity(cursor));
  message.voice = KQ_TRY(check_voice_capability(voice_version, voice_namespace));
  if (KQ_TRY(read_wire_u16(cursor)) != kAdmissionVersion)
    return decode_failure("capability admission version");
  return message;
}

void encode_capability(Bytes& out, const CapabilityMessage& message) {
  out.push_back(message.tag());
  write_wire_u16(out, kCapabilitySchema);
  out.insert(out.end(), message.capability_id.begin(), message.capability_id.end());
  write_wire_u64(out, message.capability_word);
  out.insert(out.end(), message.first_block.begin(), message.first_block.end());
  out.insert(out.end(), message.second_block.begin(), message.second_block.end());
  if (message.voice) {
    write_wire_u16(out, message.voice->voice_version);
    out.insert(out.end(), message.voice->voice_namespace.begin(),
               message.voice->voice_namespace.end());
    write_wire_u16(out, kAdmissionVersion);
  }
}

}  // namespace kq::protocol
