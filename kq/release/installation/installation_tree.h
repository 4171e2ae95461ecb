// The layout of an installation root and the two file operations other steps use on it.
//
//   seed/client.vqa                 the seed package the installer placed
//   state/instance.owner            lease of the whole installation
//   state/install.bin, .owner, .previous
//   state/trust/trust.bin, .owner, .previous
//   state/cache/<sha256>.part       download cache files
//   state/staging/<identifier>      stages being extracted
//   releases/<sequence>-<sha256>    completed releases
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kq/base/error.h"
#include "kq/release/records/installation_records.h"

namespace kq::release::installation {

namespace fs = std::filesystem;

inline constexpr std::string_view kSeedPackage = "seed/client.vqa";
inline constexpr std::string_view kStateDirectory = "state";
inline constexpr std::string_view kInstanceName = "state/instance";
inline constexpr std::string_view kInstanceOwner = "state/instance.owner";
inline constexpr std::string_view kInstallFile = "state/install.bin";
inline constexpr std::string_view kInstallOwner = "state/install.owner";
inline constexpr std::string_view kInstallPrevious = "state/install.previous";
inline constexpr std::string_view kTrustDirectory = "state/trust";
inline constexpr std::string_view kCacheDirectory = "state/cache";
inline constexpr std::string_view kStagingDirectory = "state/staging";
inline constexpr std::string_view kReleasesDirectory = "releases";

// The first ten bytes of every install.bin this writer makes: its magic and format version 2.
inline constexpr std::array<std::uint8_t, 10> kInstallWriterPrefix = {'V', 'L', 'Q', 'I', 'N',
                                                                      'S', 'T', '2', 0x02, 0x00};

// root/state/cache/<name>.part
fs::path cache_file_path(const fs::path& root, std::string_view name);

// "<sequence>-<artifact_sha256>", the name of a release's directory under releases/.
std::string release_directory_name(const Release& release);

// root/releases/<sequence>-<artifact_sha256>
fs::path release_directory(const fs::path& root, const Release& release);

// The directory a work's verified release moves to; nothing for a work without one.
std::optional<fs::path> release_destination(const fs::path& root, const Work& work);

// root/state/staging/<stage>
fs::path stage_directory(const fs::path& root, std::string_view stage);

// Moves a finished stage to `target` with one rename that never replaces an existing target,
// made between the two parent directories that the path tests held, then flushes both parents:
// "stage parent" or "release parent" for a path without one, the publication path test's text
// for a link on either path, the OS error text otherwise.
Status move_stage_directory(const fs::path& source, const fs::path& target);

// Whether an entry exists at `path` (a link counts as itself), walked from the top one name at a
// time without following a link, the entry examined in the directory that holds it, so that
// nothing a link on the way leads to is consulted. A link on the way fails with the publication
// path test's text ("trust publication: publication alias"); a failing test other than absence
// gives the OS error text.
Result<bool> entry_exists(const fs::path& path);

}  // namespace kq::release::installation
