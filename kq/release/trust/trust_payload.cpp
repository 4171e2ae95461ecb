/*
 * Joins the record log to the frame codec: encoding goes from payload to JSON to frame, decoding
 * goes back and then tests the payload's own rules. Decoding serializes what it read and compares
 * the text, so one payload has one accepted JSON spelling.
 */
#include "kq/release/trust/trust_payload.h"

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/release/trust/trust_frame.h"

namespace kq::release::trust {

Payload new_trust_payload(ByteView bootstrap_root) {
  Payload payload;
  payload.schema = std::string(kTrustSchema);
  payload.bootstrap_sha256 = hex_lower(sha256_digest(bootstrap_root));
  return payload;
}

Result<std::string> trust_payload_json(const Payload& payload) {
  std::string out;
  trust_log::serialize_trust_payload(out, payload);
  return out;
}

// Exactly 16,384 records still pass; 16,385 don't.
Status check_record_capacity(const Payload& payload) {
  if (payload.records.size() > kMaxTrustRecords) return fail("trust record capacity");
  return ok();
}

Result<Bytes> encode_trust_frame(const Payload& payload, bool compress) {
  // Counted before serializing, so an oversized log costs no encoding.
  KQ_TRY(check_record_capacity(payload));
  const std::string json = KQ_TRY(trust_payload_json(payload));
  return frame_trust_json(json, compress);
}

Result<Payload> decode_trust_frame(ByteView frame, ByteView bootstrap_root) {
  const Bytes json = KQ_TRY(unframe_trust_json(frame));
  Payload payload = KQ_TRY(trust_log::parse_trust_payload(as_text(json)));
  constexpr std::string_view refused = "trust payload canonical shape or bootstrap";
  if (payload.schema != kTrustSchema ||
      payload.bootstrap_sha256 != hex_lower(sha256_digest(bootstrap_root)) ||
      payload.records.size() > kMaxTrustRecords) {
    return fail(std::string(refused));
  }
  const std::string again = KQ_TRY(trust_payload_json(payload));
  // The parser may accept text the writer wouldn't produce; an added space, for example, is
  // refused here.
  if (again != as_text(json)) return fail(std::string(refused));
  return payload;
}

}  // namespace kq::release::trust
