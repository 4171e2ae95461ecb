/*
 * Serializes a manifest in full before measuring it, so text of exactly 1048576 bytes passes and
 * nothing is cut short; entry lists are compared by index up to the caller's count.
 */
#include "kq/release/package/manifest_encoding.h"

namespace kq::release::package {

Result<std::string> encode_package_manifest(const Manifest& manifest) {
  std::string text;
  serialize_package_manifest(text, manifest);
  if (text.size() > kManifestBound) return fail("manifest bound");
  return text;
}

bool entries_equal(std::span<const Entry> a, std::span<const Entry> b, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (a[i].bytes != b[i].bytes || a[i].path != b[i].path || a[i].sha256 != b[i].sha256) {
      return false;
    }
  }
  return true;
}

}  // namespace kq::release::package
