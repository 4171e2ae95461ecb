// The recovery scene era: directly above the player recovery era, a new presentation whose only
// change is the recovery ground completion, 106 floor triangles beside two ground tiles. The
// authored completion is compiled in; the pack's copy must equal it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/content/chain/content_set.h"
#include "kq/content/recovery_scene/recovery_scene_records.h"

namespace kq::content::recovery_scene {

// The compiled-in completion and the solid the predecessor scene holds at index 1500.
struct GroundSource {
  std::string_view ground;
  Triangle solid{};
};
GroundSource compiled_recovery_ground();

// The era step the dispatcher calls for "velquor.v4.recovery-scene/1".
Result<ContentSet> check_recovery_scene_era(const std::filesystem::path& path, Bytes bytes,
                                            std::uint8_t depth, bool full_load);

// Everything after the predecessor is loaded.
Result<ContentSet> admit_recovery_scene_era(ContentSet predecessor, const std::filesystem::path& root,
                                            const Era& era, ByteView bytes, const GroundSource& source);

Status check_recovery_ground(const ContentSet& predecessor, const ContentSet& successor,
                             const workday::Doors& doors, const Ground& ground, const GroundSource& source);

}  // namespace kq::content::recovery_scene
