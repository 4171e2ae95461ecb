// The step the resupply scene tests and the tests of the eras above it share: the resupply scene
// era of a pack written to a directory, admitted over a given predecessor set.
#pragma once

#include <filesystem>

#include "kq/content/resupply/resupply_test_chain.h"
#include "kq/content/resupply_scene/resupply_scene_era.h"

namespace kq::content::resupply_scene::testing {

// The era at "resupply-scene.json" in `dir` admitted over `predecessor`, held to `revision`.
inline Result<ContentSet> admit_scene_over(const std::filesystem::path& dir, ContentSet predecessor, bool full_load,
                                           RevisionSource revision) {
  const std::string bytes = resupply::testing::read_text(dir / "resupply-scene.json");
  const Era era = KQ_TRY(read_resupply_scene_era(bytes));
  return admit_resupply_scene_era(std::move(predecessor), std::filesystem::canonical(dir), era, as_bytes(bytes),
                                  full_load, revision);
}

}  // namespace kq::content::resupply_scene::testing
