// The rules a package manifest must meet before any of its files is trusted: the header fields
// against the compiled-in channel and trust root, the declared files' paths, order, sizes and
// case-insensitive uniqueness, and the files every release must carry.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/release/channel/channel.h"
#include "kq/release/records/package_manifest.h"

namespace kq::release::package {

inline constexpr std::string_view kPackageSchema = "velquor.v4.client-package/1";
inline constexpr std::string_view kLocalStateContract = "velquor.v4.native-state/1";
inline constexpr std::string_view kLaunchFileName = "rookmarle-client.json";
// The release's launcher, the program a bootstrap starts.
inline constexpr std::string_view kLauncherFileName = "velquor-launcher.exe";
inline constexpr std::size_t kMaxPackageFiles = 2048;
inline constexpr std::uint64_t kMaxPackageFileBytes = 2147483648;
inline constexpr std::uint64_t kMaxPackageTotalBytes = 4294967296;
// The files every release carries, at the top of its directory.
inline constexpr std::array<std::string_view, 4> kRequiredPackageFiles = {
    kLauncherFileName, "velquor-update-helper.exe", "velquor-client.exe", kLaunchFileName};

// A header rule as a tool that writes manifests names it: the field and what the field takes.
struct ManifestRule {
  std::string_view field;
  std::string_view takes;
};

// The declared total of the files' sizes, or the first broken rule: "package manifest policy"
// (schema, channel, platform, ABI, trust root digest, sequence, label, wire, profile, world,
// state contract, launch name, file count), "public digest grammar" (namespace, content
// identity, a file digest), the path grammar's texts, "package inventory order/collision/bound",
// "package aggregate bound", "package file/directory collision", "package required file
// missing". `root_metadata` is the trust root the bootstrap carries compiled in.
Result<std::uint64_t> check_package_manifest(const Manifest& manifest, const Channel& channel,
                                             ByteView root_metadata);

// The first header rule that holds of a manifest alone (schema, sequence, label, wire, profile,
// world, state contract, launch name) and that `manifest` breaks, or none. Each one broken is
// refused by check_package_manifest with "package manifest policy"; the channel, platform, ABI,
// trust root digest and the number of files are measured against the deployment there.
std::optional<ManifestRule> broken_manifest_rule(const Manifest& manifest);

// The declared files' rules, as check_package_manifest applies them after the header: the total
// of their sizes, or the first broken rule's text. `subject`, when given, receives the path the
// failure concerns (for a required file that is missing, that file's name).
Result<std::uint64_t> check_package_files(const Manifest& manifest, std::string* subject = nullptr);

}  // namespace kq::release::package
