// A deployment directory: the keys of one release repository, its signed metadata, the channel
// document, the seed directory that an installer ships and the seed's inventory.
//
//   keys/           private keys (owner only): root-1..3, timestamp, snapshot, targets
//   channel.json    the release channel document
//   repository/     what the release host serves: N.root.json and root.json, N.targets.json,
//                   N.snapshot.json and timestamp.json (consistent snapshots)
//   seed/           client.vqa and metadata/ as the installer places them under the root
//   inventory.json  the installer inventory of seed/
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "kq/base/error.h"

namespace kq::deploy {

namespace fs = std::filesystem;

// The platform and bootstrap ABI every document of this kit names.
inline constexpr std::string_view kPlatform = "windows-x86_64";
inline constexpr std::uint64_t kBootstrapAbi = 2;

// The channels a deployment serves.
inline bool known_channel(std::string_view channel) {
  return channel == "alpha" || channel == "qualification";
}

struct InitOptions {
  std::string channel;          // "alpha" or "qualification"
  std::string repository_base;  // the release host's URL, ending in "/"
  std::uint64_t expires_days = 365;
};

// Each command below gives one line that says what it wrote, or the reason it refused. Every
// file a command writes is a new file of its own, renamed over its destination (see
// tools/files/output_file.h); every file it reads is read through one descriptor, and what it
// checks is what it uses. A document that an earlier command writes, read before it is there,
// names that command: "PATH does not exist yet (run velquor-deploy COMMAND first)".

// Makes a new deployment in `dir`, which must not exist yet or be an empty directory, never a
// link (a failure takes away what was made): six fresh keys, the channel document and version 1
// of the root (root role 2 of 3 keys, signed by two; the other roles one key each). The
// channel's own reader decides the repository base, over the document written; one it may not
// fetch from is refused with what the channel takes.
Result<std::string> init_deployment(const fs::path& dir, const InitOptions& options);

// The SHA-256 (64 lower-case hexadecimal digits) and length of a file.
struct FileDigest {
  std::string sha256;
  std::uint64_t bytes = 0;
};

// Signs targets, snapshot and timestamp metadata, one version above the current timestamp,
// that authorize `package` as the channel's target. The package is first read and admitted, over
// its own bytes, as a bootstrap of the deployment admits it once it has extracted it (see
// package_admission.h): one it would refuse is refused, "PACKAGE: <the bootstrap's text>".
// Nothing is written but the metadata. `timestamp_expires` ("YYYY-MM-DDTHH:MM:SSZ", empty for
// the same expiry as the others) lets a seed ship a timestamp that is already stale.
Result<std::string> publish_package(const fs::path& dir, const fs::path& package,
                                    std::uint64_t expires_days,
                                    const std::string& timestamp_expires = {});

// The signing step of publish_package alone: metadata that authorizes the package file of
// `digest` as the channel's target, with no look at any package. publish_package calls it once
// the package has passed its checks; a test calls it to sign a release that the bootstrap
// itself must refuse.
Result<std::string> sign_package(const fs::path& dir, const FileDigest& digest, std::uint64_t expires_days,
                                 const std::string& timestamp_expires = {});

// The next root version with three new root keys, signed by two old and two new ones; the old
// root keys move to keys/retired/.
Result<std::string> rotate_root(const fs::path& dir, std::uint64_t expires_days);

// Lays out seed/ from `package` and the current metadata, and writes inventory.json. The seed's
// root.json is version 1, the root a bootstrap of this deployment has compiled in. The package
// must be the one the current targets metadata authorizes; the seed is made aside and replaces
// the old one whole, so a refusal or a failure leaves the deployment as it was.
Result<std::string> stage_seed(const fs::path& dir, const fs::path& package);

// An installation root as an installer leaves it: seed/ and the bootstrap under its own name
// and as uninstall.exe. The bootstrap must hold this deployment's compiled-in root and, byte for
// byte, its inventory.json (the one its uninstaller proves the seed against), `out` must not
// exist or be an empty directory, and every seed file is checked against the inventory first.
// The three compiled-in documents are read as write_embedded_documents reads them, each with the
// bootstrap's own reader.
// `out` and its missing parents are made; a failure while writing removes what was written, the
// parents made included.
Result<std::string> assemble_root(const fs::path& dir, const fs::path& bootstrap, const fs::path& out);

// A C++ source that defines the three compiled-in documents of a bootstrap of this deployment.
// Each is read first with the bootstrap's own reader of it (the channel's, the trusted root's,
// the installer inventory's), as assemble reads them too: one it would refuse is refused,
// "PATH: <the reader's text>", and nothing is written.
Result<std::string> write_embedded_documents(const fs::path& dir, const fs::path& out);

}  // namespace kq::deploy
