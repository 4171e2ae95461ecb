// The presentation file of a scene era loaded with the doors document it pins, as every scene
// era reads it before checking the scene.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "kq/base/error.h"
#include "kq/content/chain/file_pin.h"
#include "kq/content/manifest/content_manifest.h"
#include "kq/content/workday_era/workday_doors.h"

namespace kq::content {

struct ScenePresentation {
  // The canonical directory of the presentation file: the scene's pins resolve against it.
  std::filesystem::path root;
  Manifest manifest;
  workday::Doors doors;
};

// An era's longest doors document, and its text for a pin that names a longer one.
struct DoorsBound {
  std::uint64_t bytes = 0;
  std::string_view text;
};

// Reserves the presentation file `pin` below `era_root` and reads it, takes its canonical
// directory as the scene root (`missing_root` when there is none), then, after the pinned doors
// length is held to `doors_bound` when given, reserves the doors document below the scene root
// and reads it. The scene itself is not checked.
Result<ScenePresentation> load_scene_presentation(const std::filesystem::path& era_root, const FilePin& pin,
                                                  std::string_view missing_root,
                                                  std::optional<DoorsBound> doors_bound);

}  // namespace kq::content
