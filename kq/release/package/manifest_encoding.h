// The canonical bytes of a package manifest, which the package frame stores and the
// installation state hashes and compares, and the element-wise comparison of file lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "kq/base/error.h"
#include "kq/release/records/package_manifest.h"

namespace kq::release::package {

using release::Entry;
using release::Manifest;

// The largest manifest a package may carry.
inline constexpr std::uint64_t kManifestBound = 1048576;

// Compact JSON, keys in declaration order, minimal escapes (the records' one codec); longer
// than 1048576 bytes: "manifest bound".
Result<std::string> encode_package_manifest(const Manifest& manifest);

// The first `count` entries of both lists compared in turn: `bytes`, then `path`, then
// `sha256`, each exactly. Both lists must hold at least `count` entries.
bool entries_equal(std::span<const Entry> a, std::span<const Entry> b, std::size_t count);

}  // namespace kq::release::package
