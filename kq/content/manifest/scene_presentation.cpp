/*
 * Loads a presentation file and then the doors document it pins, stopping at the first step that
 * fails. The two pins resolve against different directories, the era root and then the
 * presentation file's own, so the scene root must be found before the doors are reserved.
 */
#include "kq/content/manifest/scene_presentation.h"

#include <utility>

#include "kq/content/manifest/presentation_document.h"
#include "kq/content/workday_era/era_root.h"

namespace kq::content {

Result<ScenePresentation> load_scene_presentation(const std::filesystem::path& era_root, const FilePin& pin,
                                                  std::string_view missing_root,
                                                  std::optional<DoorsBound> doors_bound) {
  const Bytes presentation_bytes = KQ_TRY(reserve_pinned_asset(era_root, pin));
  Presentation presentation = KQ_TRY(read_presentation_record(as_text(presentation_bytes)));
  ScenePresentation scene;
  scene.root = KQ_TRY(canonical_parent(era_root / pin.path, missing_root));
  // Uses the length the pin states, so too long a document is refused before it is reserved.
  if (doors_bound && presentation.doors.bytes > doors_bound->bytes) return fail(std::string(doors_bound->text));
  const Bytes doors_bytes = KQ_TRY(reserve_pinned_asset(scene.root, presentation.doors));
  scene.doors = KQ_TRY(workday::read_workday_doors(as_text(doors_bytes)));
  scene.manifest = std::move(presentation.manifest);
  return scene;
}

}  // namespace kq::content
