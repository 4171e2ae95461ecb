// Metadata that authorizes a package the deployment kit would refuse to publish: the package a
// signer without the kit's checks (an older kit, another tool) released, for the tests of what
// a bootstrap and its update helper refuse by themselves. Test code only.
#pragma once

#include <filesystem>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/platform/temp_dir.h"
#include "kq/release/flow/flow_test_support.h"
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

// Authorizes `package` in the kit's deployment `dir`, published with the kit's checks or,
// unless `checked`, signed without them, and copies the repository as it then is to
// `update`/metadata: the metadata an update helper is given for that package.
inline Status authorize_update(const std::filesystem::path& dir, const std::filesystem::path& package,
                               bool checked, const std::filesystem::path& update) {
  KQ_TRY(checked ? publish(dir, package) : sign_unchecked(dir, package));
  std::error_code error;
  std::filesystem::create_directories(update, error);
  if (!error) {
    std::filesystem::copy(dir / "repository", update / "metadata",
                          std::filesystem::copy_options::recursive, error);
  }
  if (error) return fail(update.string() + ": " + error.message());
  return ok();
}

}  // namespace kq::release::flow::testing
