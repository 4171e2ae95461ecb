// Metadata that authorizes a package the deployment kit would refuse to publish: the package a
// signer without the kit's checks (an older kit, another tool) released, for the tests of what
// a bootstrap and its update helper refuse by themselves. Test code only.
#pragma once

#include <filesystem>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/platform/temp_dir.h"
#include "tools/deploy/deployment.h"

namespace kq::release::flow::testing {

// Signs the next targets, snapshot and timestamp in the kit's deployment `dir`, authorizing
// `package` as it is as the channel's target: the kit's signing step without its checks.
inline Status sign_unchecked(const std::filesystem::path& dir, const std::filesystem::path& package) {
  const auto bytes = platform::testing::read_test_file(package);
  if (!bytes) return fail("package missing");
  KQ_TRY(deploy::sign_package(dir, {hex_lower(sha256_digest(as_bytes(*bytes))), bytes->size()}, 365));
  return ok();
}

}  // namespace kq::release::flow::testing
