// decode_trust_frame over arbitrary bytes: it must refuse or accept without a fault, and a frame
// it accepts must be exactly what the writer makes of the decoded payload (stored frames) or
// inflate to that writer's JSON (zlib frames).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kq/release/trust/trust_frame.h"
#include "kq/release/trust/trust_payload.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace trust = kq::release::trust;
  static const kq::Bytes root = kq::to_bytes("{\"signed\":{}}");
  const kq::ByteView frame(data, size);
  auto payload = trust::decode_trust_frame(frame, root);
  if (!payload) return 0;
  const bool compressed = frame[10] == 1;
  auto again = trust::encode_trust_frame(*payload, false);
  if (!again) std::abort();
  if (!compressed && *again != kq::Bytes(frame.begin(), frame.end())) std::abort();
  if (compressed && *trust::unframe_trust_json(frame) != *trust::unframe_trust_json(*again)) std::abort();
  return 0;
}
