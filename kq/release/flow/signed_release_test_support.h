// Metadata that authorizes a package the deployment kit would refuse to publish: the package a
// signer without the kit's checks (an older kit, another tool) released, for the tests of what
// a bootstrap and its update helper refuse by themselves. Test code only.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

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

// A deployment of its own, in `dir`/deployment, whose seed is release 1 as write_release writes
// it in `dir`/release, changed by `change` (given that directory) before it is packaged as
// `dir`/client.vqa, and signed without the kit's checks: the seed that a signer that does not
// judge launchers released.
struct UncheckedSeed {
  std::filesystem::path deployment;
  std::string root_metadata;
  std::string channel_json;
  package_builder::Built package;
};
inline Result<UncheckedSeed> unchecked_seed(
    const std::filesystem::path& dir, const TestRealm& realm,
    const std::function<void(const std::filesystem::path&)>& change) {
  UncheckedSeed seed;
  seed.deployment = dir / "deployment";
  if (auto e = deploy("init " + shell_quote(seed.deployment) +
                      " --channel qualification --repository-base https://releases.invalid/q/");
      !e.empty()) {
    return fail(e);
  }
  seed.root_metadata = read_test_file(seed.deployment / "repository/1.root.json").value_or("");
  seed.channel_json = read_test_file(seed.deployment / "channel.json").value_or("");
  const Manifest header = KQ_TRY(write_release(dir / "release", seed.root_metadata, 1, realm));
  change(dir / "release");
  seed.package =
      KQ_TRY(package_builder::build_package(dir / "release", header, dir / "client.vqa"));
  KQ_TRY(sign_unchecked(seed.deployment, dir / "client.vqa"));
  if (auto e = deploy("seed " + shell_quote(seed.deployment) + " --package " +
                      shell_quote(dir / "client.vqa"));
      !e.empty()) {
    return fail(e);
  }
  return seed;
}

}  // namespace kq::release::flow::testing
