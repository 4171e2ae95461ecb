#include "kq/release/trust/trust_payload.h"

#include <algorithm>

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

std::optional<std::string> appended_payload_json(const Payload& base, std::string_view base_json,
                                                 const Payload& next) {
  // The JSON ends with the records list and the payload object: "]}".
  constexpr std::string_view kEnd = "]}";
  const std::size_t kept = base.records.size();
  if (next.schema != base.schema || next.bootstrap_sha256 != base.bootstrap_sha256 ||
      next.records.size() < kept || !base_json.ends_with(kEnd) ||
      !std::equal(base.records.begin(), base.records.end(), next.records.begin())) {
    return std::nullopt;
  }
  std::string json(base_json.substr(0, base_json.size() - kEnd.size()));
  for (std::size_t i = kept; i < next.records.size(); ++i) {
    if (i > 0) json += ',';
    trust_log::serialize_trust_record(json, next.records[i]);
  }
  json += kEnd;
  return json;
}

Result<Bytes> encode_trust_frame(const Payload& payload, bool compress) {
  if (payload.records.size() > kMaxTrustRecords) return fail("trust record capacity");
  const std::string json = KQ_TRY(trust_payload_json(payload));
  return frame_trust_json(json, compress);
}

Result<Bytes> encode_trust_frame(const Payload& payload, std::string_view json, bool compress) {
  if (payload.records.size() > kMaxTrustRecords) return fail("trust record capacity");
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
  if (again != as_text(json)) return fail(std::string(refused));
  return payload;
}

}  // namespace kq::release::trust
