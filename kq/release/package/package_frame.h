// The client.vqa frame: a 54-byte header (magic "VLQPACK1", format version 1, manifest length,
// body length, manifest SHA-256), the canonical manifest, then the declared files back to back.
// All integers little-endian; the file is exactly 54 + manifest length + body length bytes.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/base/sha256.h"
#include "kq/platform/unique_fd.h"
#include "kq/release/channel/channel.h"
#include "kq/release/records/installation_records.h"
#include "kq/release/records/package_manifest.h"
#include "kq/release/trust/trust_attempt.h"

namespace kq::release::package {

inline constexpr std::uint64_t kPackageHeaderBytes = 54;
inline constexpr std::uint16_t kPackageFormatVersion = 1;
inline constexpr std::array<std::uint8_t, 8> kPackageMagic = {'V', 'L', 'Q', 'P', 'A', 'C', 'K', '1'};

struct PackageHeader {
  std::array<std::uint8_t, 8> magic{};
  std::uint16_t version = 0;
  std::uint32_t manifest_bytes = 0;
  std::uint64_t body_bytes = 0;
  Digest manifest_sha256{};
};

// The header's fields as they lie in its 54 bytes, and the bytes of a header.
PackageHeader decode_package_header(const std::array<std::uint8_t, 54>& bytes);
std::array<std::uint8_t, 54> encode_package_header(const PackageHeader& header);

// A package read and proven against its live authorization, with the file it was read from
// held open: the digest, the frame and the manifest are all of what was read through that one
// descriptor, and extraction reads the body through it too, whatever is renamed over the path
// meanwhile. Move-only, as the descriptor is.
struct VerifiedPackage {
  std::filesystem::path path;  // as the caller passed it
  platform::UniqueFd file;     // the package file that was hashed (read-only, close-on-exec)
  Manifest manifest;
  std::string target;       // the authorized repository target
  Digest sha256{};          // of the whole file, as authorized
  std::uint64_t bytes = 0;  // of the whole file, as authorized and found
  std::uint64_t body_offset = 0;
  // The first bytes of the launcher's file in the body (at most platform::kElfImageHeadBytes),
  // from the pass that hashed it, for check_package_launcher.
  Bytes launcher_head;
};

// Reads an authorized package: the authorization must still be live; its target must be the
// channel's and its length in 54..=4 GiB ("complete target identity"); the file must be
// ordinary and hash to the authorized digest ("complete target identity"); then the header
// ("package frame"), the manifest digest ("manifest identity"), the manifest's JSON, its
// canonical form ("canonical package manifest"), the manifest policy, and the declared total
// against the header's body length ("canonical package manifest"). The file is opened once and
// read once: the header and manifest are the first bytes of the pass that hashes it.
Result<VerifiedPackage> read_package_frame(const std::filesystem::path& path,
                                           const trust::TargetAuthorization& authorization,
                                           const Channel& channel, ByteView root_metadata);

// A package file as the deployment kit signs it: its manifest, and the length and SHA-256 of
// the very bytes that manifest was read from.
struct PackageFile {
  Manifest manifest;
  Digest sha256{};
  std::uint64_t bytes = 0;
  // The first bytes of the launcher's file in the body (at most platform::kElfImageHeadBytes),
  // from the same pass: enough to tell whether it is a program the kernel maps whole.
  Bytes launcher_head;
  // The file that was hashed, held open (read-only, close-on-exec), and where its body begins:
  // the kit extracts the package through this descriptor to admit it.
  platform::UniqueFd file;
  std::uint64_t body_offset = 0;
};

// The package file at `path` as read_package_frame reads it once the authorization is proven,
// with the file's own length for the authorized one: "package frame" also for a file that is no
// regular file of 54 bytes to 4 GiB, then the texts from "manifest identity" on. The declared
// files' digests are proven at extraction. For the deployment kit, which signs only a package
// that a bootstrap of its deployment reads: one pass through one descriptor hashes the whole
// file as well, so what is signed is what was checked. A file that changes length while it is
// read fails with "file grew" or "file truncated".
Result<PackageFile> read_package_file(const std::filesystem::path& path, const Channel& channel,
                                      ByteView root_metadata);

// The bootstrap ABI a seed package was built for, from its header and canonical manifest
// alone, read through the descriptor that passed the ordinary-file test: "seed package frame",
// "seed manifest bound", "seed manifest frame".
Result<std::uint16_t> read_seed_package(const std::filesystem::path& path);

// A kept package proven to be the recorded release, held open: stages are compared with its
// body through this descriptor, never through the path again.
struct CleanupPackage {
  platform::UniqueFd file;  // the package file that was hashed (read-only, close-on-exec)
  std::uint64_t body_offset = 0;
};

// Proves that a kept package is byte for byte the recorded release and gives it with its body
// offset: "cleanup package identity", "cleanup body bound", "cleanup package frame", "cleanup
// manifest differs". The frame and manifest compared are those of the bytes that were hashed.
Result<CleanupPackage> read_cleanup_package(const std::filesystem::path& path,
                                            const Release& release);

}  // namespace kq::release::package
