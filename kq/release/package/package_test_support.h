// Fixtures for the package tests: a channel, a trust root, a release directory with the files
// every package must carry, packages built from it and authorizations that stay live. Test
// code only.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "kq/base/bytes.h"
#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/platform/temp_dir.h"
#include "kq/release/channel/channel.h"
#include "kq/release/package/package_frame.h"
#include "kq/release/trust/trust_attempt.h"
#include "tools/package/package_builder.h"

namespace kq::release::package::testing {

inline const std::string kRootMetadata = R"({"signed":{"_type":"root"}})";
inline const std::string kTarget = "channels/alpha/windows-x86_64/client.vqa";

inline Channel test_channel() {
  return Channel{"velquor.v4.release-channel/1", "alpha", "windows-x86_64", 2,
                 "https://releases.example.test/releases/alpha/", kTarget};
}

// A manifest header that the policy accepts with test_channel() and kRootMetadata.
inline Manifest test_header() {
  package_builder::Description d;
  d.channel = "alpha";
  d.platform = "windows-x86_64";
  d.bootstrap_abi = 2;
  d.bootstrap_sha256 = hex_lower(sha256_digest(as_bytes(kRootMetadata)));
  d.sequence = 1;
  d.label = "alpha 1";
  d.wire = 6;
  d.profile = 5;
  d.world = 7;
  d.realm_namespace = std::string(64, 'a');
  d.content_identity = std::string(64, 'c');
  return package_builder::manifest_header(d);
}

// The four files every package declares, with placeholder bytes.
inline void write_required_files(const std::filesystem::path& dir) {
  for (const char* name : {"velquor-launcher.exe", "velquor-update-helper.exe",
                           "velquor-client.exe", "rookmarle-client.json"}) {
    platform::testing::write_test_file(dir / name, std::string("bytes of ") + name);
  }
}

// An authorization of `bytes` and `sha256` under the channel's target, live while its owner's
// generation stays at 1 and `owner` is held.
struct LiveAuthorization {
  std::shared_ptr<trust::Generation> owner = std::make_shared<trust::Generation>(1);
  trust::TargetAuthorization authorization;

  LiveAuthorization(std::uint64_t bytes, const Digest& sha256, std::string target = kTarget) {
    authorization.target = std::move(target);
    authorization.owner = owner;
    authorization.bytes = bytes;
    authorization.sha256 = sha256;
    authorization.generation = 1;
  }
  explicit LiveAuthorization(const package_builder::Built& built)
      : LiveAuthorization(built.bytes, built.sha256) {}

  void revoke() { owner->fetch_add(1); }
};

// The whole-file length and digest of a package file.
inline std::pair<std::uint64_t, Digest> file_identity(const std::filesystem::path& path) {
  const std::string bytes = platform::testing::read_test_file(path).value_or("");
  return {bytes.size(), sha256_digest(as_bytes(bytes))};
}

}  // namespace kq::release::package::testing
