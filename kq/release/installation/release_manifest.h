// The package services the installation state applies to a recorded release's manifest.
#pragma once

#include <string>

#include "kq/base/error.h"
#include "kq/release/package/manifest_encoding.h"
#include "kq/release/package/manifest_policy.h"
#include "kq/release/records/package_manifest.h"

namespace kq::release::installation {

using package::check_package_manifest;
using package::encode_package_manifest;

// The lower-case hexadecimal SHA-256 of the manifest's canonical encoding: a release's
// `manifest_sha256`. The encoder's failure is returned as its text.
Result<std::string> manifest_sha256_text(const Manifest& manifest);

}  // namespace kq::release::installation
