// The bootstrap's own admission of a package, run by the kit before it signs one: the package
// is read as a bootstrap reads an authorized package and extracted, as a bootstrap extracts it,
// into a scratch directory of the kit's own, where its release tree is checked whole (the
// declared files, the launch record and the public content walk). The scratch directory goes
// again, whatever the outcome.
#pragma once

#include <cstdint>
#include <filesystem>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/base/sha256.h"
#include "kq/release/channel/channel.h"

namespace kq::deploy {

// Admits the package at `package`, whose whole file was read as `bytes` bytes with the SHA-256
// `sha256`, for `channel` and the compiled-in root `root`, with the texts the bootstrap gives:
// "non-public package payload", "public content closure refused", "package public tuple
// mismatch", "extracted file identity", ... A package that changed since it was read fails
// with "complete target identity". The scratch directory lies below $TMPDIR (or /tmp).
Status admit_package(const std::filesystem::path& package, const release::Channel& channel,
                     ByteView root, const Digest& sha256, std::uint64_t bytes);

}  // namespace kq::deploy
