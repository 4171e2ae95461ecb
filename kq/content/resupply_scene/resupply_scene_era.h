// The resupply scene era: directly above the resupply era, a new presentation that differs only
// by the Home 6 door revision, added floors and the physical rules' second version; with the
// private payload, a routine that differs only by the inn detour.
#pragma once

#include <cstdint>
#include <filesystem>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/content/chain/content_set.h"
#include "kq/content/resupply_scene/home6_revision.h"
#include "kq/content/resupply_scene/resupply_scene_records.h"

namespace kq::content::resupply_scene {

// The era step the dispatcher calls for "velquor.v4.resupply-scene/1".
Result<ContentSet> check_resupply_scene_era(const std::filesystem::path& path, Bytes bytes,
                                            std::uint8_t depth, bool full_load);

// Everything after the predecessor is loaded; `revision` is the door revision it is held to.
Result<ContentSet> admit_resupply_scene_era(ContentSet predecessor, const std::filesystem::path& root,
                                            const Era& era, ByteView bytes, bool full_load,
                                            RevisionSource revision);

}  // namespace kq::content::resupply_scene
