// The rules a package manifest must meet before any of its files is trusted: the header fields
// against the compiled-in channel and trust root, the declared files' paths, order, sizes and
// case-insensitive uniqueness, and the files every release must carry.
#pragma once

#include <cstdint>
#include <string_view>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/release/channel/channel.h"
#include "kq/release/records/package_manifest.h"

namespace kq::release::package {

inline constexpr std::string_view kPackageSchema = "velquor.v4.client-package/1";
inline constexpr std::string_view kLocalStateContract = "velquor.v4.native-state/1";
inline constexpr std::string_view kLaunchFileName = "rookmarle-client.json";
inline constexpr std::size_t kMaxPackageFiles = 2048;
inline constexpr std::uint64_t kMaxPackageFileBytes = 2147483648;
inline constexpr std::uint64_t kMaxPackageTotalBytes = 4294967296;

// The declared total of the files' sizes, or the first broken rule: "package manifest policy"
// (schema, channel, platform, ABI, trust root digest, sequence, label, wire, profile, world,
// state contract, launch name, file count), "public digest grammar" (namespace, content
// identity, a file digest), the path grammar's texts, "package inventory order/collision/bound",
// "package aggregate bound", "package file/directory collision", "package required file
// missing". `root_metadata` is the trust root the bootstrap carries compiled in.
Result<std::uint64_t> check_package_manifest(const Manifest& manifest, const Channel& channel,
                                             ByteView root_metadata);

}  // namespace kq::release::package
