// The depot era: directly above the resupply scene era, the village depot and its two locker
// walls added to the scene, with the depot terms and additions that must be the compiled-in
// documents.
#pragma once

#include <cstdint>
#include <filesystem>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/content/chain/content_set.h"
#include "kq/content/depot/depot_records.h"

namespace kq::content::depot {

inline constexpr std::uint64_t kPresentationBound = 131072;
inline constexpr std::uint64_t kTermsBound = 16384;
inline constexpr std::uint64_t kAdditionsBound = 262144;
inline constexpr std::uint64_t kDoorsBound = 458752;

// The era step the dispatcher calls for "velquor.v4.depot-era/1".
Result<ContentSet> check_depot_era(const std::filesystem::path& path, Bytes bytes, std::uint8_t depth,
                                   bool full_load);

// The descriptor's schema and the bounds of its pins ("depot descriptor reservation").
Status check_depot_descriptor(const Era& era);

// Everything after the predecessor is loaded (`root` is the era's canonical pack root).
Result<ContentSet> admit_depot_era(ContentSet predecessor, const std::filesystem::path& root, const Era& era,
                                   ByteView bytes);

}  // namespace kq::content::depot
