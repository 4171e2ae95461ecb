// The first release of an installation, made from the seed the installer placed under seed/:
// authorized by a trust attempt, read, staged, authorized again and moved into releases/.
#pragma once

#include <cstdint>
#include <filesystem>

#include "kq/base/error.h"
#include "kq/release/channel/channel.h"
#include "kq/release/installation/installation.h"
#include "kq/release/trust/trust_attempt.h"

namespace kq::release::flow {

// The bound of the installer's timestamp metadata.
inline constexpr std::uint64_t kInstallerTimestampBound = 1048576;

// Admits the seed of an installation that has no active release yet ("seed already admitted"
// otherwise): pending cleanup first, then two trust refreshes around reading and staging the
// package, and the move that records the release as active. A package whose launcher could
// never start, or names an interpreter that resolves below the installation root, is refused
// once it is read, before any work is recorded for it, with the text of
// package::check_package_launcher.
Status admit_seed(installation::Installation& installation);

// One trust attempt for the channel's target: over the seed's metadata, except on "alpha" when
// the installer's timestamp has expired, when it goes to the channel's repository.
Result<trust::TargetAuthorization> refresh_trust(const std::filesystem::path& seed_dir,
                                                 std::uint64_t now_ms,
                                                 installation::Installation& installation,
                                                 const Channel& channel);

}  // namespace kq::release::flow
