// What the flow's benchmarks share: a deployment of the qualification channel with one release
// published and its seed made, the release's files completed by the benchmark. Benchmark code
// only.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "kq/base/error.h"
#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/release/package/package_test_support.h"
#include "tools/benchmark/benchmark_support.h"
#include "tools/package/package_builder.h"

namespace kq::release::flow::benchmarking {

using namespace kq::benchmarking;

struct SeededDeployment {
  std::filesystem::path deployment;  // its seed is deployment / "seed"
  std::string root_metadata, channel;
};

// Makes, below `dir`, a deployment whose one release (sequence 1) is the public release of the
// package tests with `fill` adding the benchmark's files to its directory, published and seeded.
// The package and the release directory are removed again.
inline Result<SeededDeployment> seed_deployment(const std::filesystem::path& dir,
                                                const std::function<bool(const std::filesystem::path&)>& fill) {
  namespace fs = std::filesystem;
  SeededDeployment out;
  out.deployment = dir / "deployment";
  const std::string deploy = KQ_DEPLOY_TOOL;
  if (!run(quote(deploy) + " init " + quote(out.deployment) +
           " --channel qualification --repository-base https://releases.invalid/q/ >/dev/null")) {
    return fail("velquor-deploy init failed");
  }
  out.root_metadata = read_all(out.deployment / "repository/1.root.json");
  out.channel = read_all(out.deployment / "channel.json");
  const fs::path release = dir / "release";
  Manifest header = package::testing::write_native_release(release);
  if (!fill(release)) return fail("cannot write the release files");
  header.channel = "qualification";
  header.bootstrap_sha256 = hex_lower(sha256_digest(as_bytes(out.root_metadata)));
  header.sequence = 1;
  header.label = "benchmark 1";
  const fs::path package = dir / "client.vqa";
  if (auto built = package_builder::build_package(release, header, package); !built) {
    return fail("package: " + built.error().text());
  }
  fs::remove_all(release);
  if (!run(quote(deploy) + " publish " + quote(out.deployment) + " --package " + quote(package) + " >/dev/null") ||
      !run(quote(deploy) + " seed " + quote(out.deployment) + " --package " + quote(package) + " >/dev/null")) {
    return fail("velquor-deploy publish/seed failed");
  }
  fs::remove(package);
  return out;
}

}  // namespace kq::release::flow::benchmarking
