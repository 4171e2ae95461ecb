// Fixtures for the package tests: a channel, a trust root, a release directory with the files
// every package must carry, packages built from it and authorizations that stay live. Test
// code only.
#pragma once

#include <unistd.h>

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
#include "kq/release/package/public_package.h"
#include "kq/release/trust/trust_attempt.h"
#include "tools/content-pack/content_pack.h"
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

// A release directory that passes every public check: the program files, a launch record
// naming a certificate and the smallest content pack under content/, whose chain identity and
// realm identity the returned manifest header carries.
inline Manifest write_public_release(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  fs::create_directories(dir / "certs");
  for (const char* name :
       {"velquor-launcher.exe", "velquor-update-helper.exe", "velquor-client.exe"}) {
    platform::testing::write_test_file(dir / name, std::string("program ") + name);
  }
  const std::string certificate = "realm certificate";
  platform::testing::write_test_file(dir / "certs/realm.der", certificate);
  const content_pack::Pack pack = content_pack::smallest_pack();
  (void)content_pack::write_pack(dir / "content", pack);

  Launch launch;
  launch.schema = std::string(kLaunchSchema);
  launch.provider = Policy{std::string(kPolicySchema), "https://login.example.test", "velquor",
                           "client-1", PlatformTrust{}};
  launch.world = 7;
  launch.address = "127.0.0.1:4433";
  launch.server_name = "realm.example.test";
  launch.certificate = "certs/realm.der";
  launch.certificate_sha256 = hex_lower(sha256_digest(as_bytes(certificate)));
  launch.content = "content/" + pack.root;
  launch.content_identity = content_pack::pack_identity(pack);
  launch.profile = 5;
  platform::testing::write_test_file(dir / "rookmarle-client.json", json::write_canonical(launch));

  Manifest header = test_header();
  header.world = launch.world;
  header.content_identity = launch.content_identity;
  header.realm_namespace = hex_lower(derive_realm_identity(launch.provider, launch.world));
  return header;
}

// write_public_release with a launcher that is a native program, as the kit releases no other
// launcher: a copy of a system program.
inline Manifest write_native_release(const std::filesystem::path& dir) {
  Manifest header = write_public_release(dir);
  std::filesystem::copy_file("/bin/true", dir / "velquor-launcher.exe",
                             std::filesystem::copy_options::overwrite_existing);
  return header;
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

// A package built from the release directory `release` with `header` into `path` and read back
// as the runtime reads it, under an authorization of its own that stays live while it is held.
struct ReadPackage {
  std::unique_ptr<LiveAuthorization> live;
  VerifiedPackage package;
};
inline Result<ReadPackage> build_and_read(const std::filesystem::path& release, const Manifest& header,
                                          const std::filesystem::path& path) {
  const auto built = KQ_TRY(package_builder::build_package(release, header, path));
  ReadPackage read{std::make_unique<LiveAuthorization>(built), {}};
  read.package = KQ_TRY(read_package_frame(path, read.live->authorization, test_channel(), as_bytes(kRootMetadata)));
  return read;
}

// The whole-file length and digest of a package file.
inline std::pair<std::uint64_t, Digest> file_identity(const std::filesystem::path& path) {
  const std::string bytes = platform::testing::read_test_file(path).value_or("");
  return {bytes.size(), sha256_digest(as_bytes(bytes))};
}

// Another VerifiedPackage over the same open file (a duplicated descriptor), for a test that
// changes some of its fields.
inline VerifiedPackage copy_of(const VerifiedPackage& package) {
  return VerifiedPackage{package.path,   platform::UniqueFd(::dup(package.file.get())),
                         package.manifest, package.target,
                         package.sha256, package.bytes,
                         package.body_offset, package.launcher_head};
}

}  // namespace kq::release::package::testing
