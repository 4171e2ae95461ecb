// The trust record log's payload over arbitrary JSON text. The input is framed as a stored
// trust.bin with its true lengths and digest, so every input reaches the JSON reader and the
// payload checks instead of stopping at the frame. A payload that is accepted must be exactly
// the compact canonical JSON of what was read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kq/release/trust/trust_frame.h"
#include "kq/release/trust/trust_payload.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace trust = kq::release::trust;
  // The root that the seeds' bootstrap digest names.
  static const kq::Bytes root = kq::to_bytes("{\"signed\":{}}");
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  const auto frame = trust::frame_trust_json(json, /*compress=*/false);
  if (!frame) return 0;
  const auto payload = trust::decode_trust_frame(*frame, root);
  if (!payload) {
    if (payload.error().text().empty()) std::abort();
    return 0;
  }
  const auto written = trust::trust_payload_json(*payload);
  if (!written || *written != json) std::abort();
  return 0;
}
