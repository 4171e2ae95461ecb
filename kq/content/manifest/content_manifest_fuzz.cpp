// Feeds arbitrary bytes to the content manifest reader. Besides not crashing, every manifest
// read must write to bytes that read again to a manifest writing the same bytes (unless a float
// was not finite, which writes as null and no longer reads).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kq/content/manifest/content_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto manifest = kq::content::read_content_manifest(text);
  if (!manifest) return 0;
  const auto encoded = kq::content::encode_content_manifest(*manifest);
  if (!encoded) return 0;
  (void)kq::content::manifest_to_value(*manifest);
  const auto again = kq::content::read_content_manifest(*encoded);
  if (!again) {
    if (encoded->find("null") == std::string::npos) std::abort();
    return 0;
  }
  if (*kq::content::encode_content_manifest(*again) != *encoded) std::abort();
  return 0;
}
