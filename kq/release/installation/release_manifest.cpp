/*
 * Encodes the manifest first and hashes exactly those bytes, so a manifest that cannot be encoded
 * gets no digest.
 */
#include "kq/release/installation/release_manifest.h"

#include "kq/base/hex.h"
#include "kq/base/sha256.h"

namespace kq::release::installation {

Result<std::string> manifest_sha256_text(const Manifest& manifest) {
  const std::string encoded = KQ_TRY(encode_package_manifest(manifest));
  return hex_lower(sha256_digest(as_bytes(encoded)));
}

}  // namespace kq::release::installation
