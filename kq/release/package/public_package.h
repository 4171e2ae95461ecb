// A release's public package: its launch record together with the files the record names (the
// realm server's transport certificate, the public content document and, for an isolated CA,
// rookmarle-ca.der), loaded from a release or stage directory with every path tested, and the
// realm identity derived from the record's login policy.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "kq/base/error.h"
#include "kq/base/sha256.h"
#include "kq/platform/file_tree.h"
#include "kq/release/package/launch_record.h"
#include "kq/release/records/package_manifest.h"

namespace kq::release::package {

inline constexpr std::uint64_t kLaunchRecordBound = 8192;
inline constexpr std::uint64_t kCertificateBound = 65536;
inline constexpr std::string_view kCaFileName = "rookmarle-ca.der";

struct PublicPackage {
  Launch launch;
  // Canonical path of the transport certificate; its SHA-256 matched the record's pin when
  // the package was loaded.
  std::filesystem::path certificate_path;
  // Canonical path of the public content document, which is not read here.
  std::filesystem::path content_path;
  // Canonical path of rookmarle-ca.der, present exactly for an isolated-ca policy, whose pin
  // it matched.
  std::optional<std::filesystem::path> ca_path;
};

// The canonical path of an ordinary file that `relative` names inside `root` (itself
// canonical). `relative` is split at both "/" and "\"; empty and interior "." components are
// dropped. Texts: "public package path" (empty, absolute, a drive prefix, a leading "." or any
// ".."), the path test's own ("public path alias", ...), "public package file unavailable"
// (it cannot be resolved), "public package escape" (outside the root, or a directory).
Result<std::filesystem::path> resolve_package_path(const std::filesystem::path& root,
                                                   std::string_view relative);

// Loads the public package whose launch record is `launch_path`: the record read within 8192
// bytes, proven against the entry that declares it in `manifest` when one is given (the
// manifest of the release it lies in: "file length", "inventory file identity", as for any file
// changed since its release was verified, so that the record used is the one whose bytes the
// manifest authorizes, whatever was written to it after the release's inventory was taken) and
// validated, its directory canonicalised as the package root ("public package root"),
// the certificate resolved and checked against its pin ("public transport pin"), the content
// document resolved, and for an isolated CA rookmarle-ca.der resolved and checked. The texts of
// the operations it calls pass unchanged.
Result<PublicPackage> load_public_package(const std::filesystem::path& launch_path,
                                          const Manifest* manifest);
// The same in `tree` (platform/file_tree.h) rather than the directory on disk: every path given
// and returned is one of that tree.
Result<PublicPackage> load_public_package(const platform::FileTree& tree, const std::filesystem::path& launch_path,
                                          const Manifest* manifest);

// SHA-256 of "velquor.v4.rookmarle-realm/1", a zero byte, then issuer and tenant each behind
// its length as 16-bit little-endian, then the world as 64-bit little-endian. The policy must
// have passed validate_policy, which bounds both texts.
Digest derive_realm_identity(const Policy& policy, std::uint64_t world);

}  // namespace kq::release::package
