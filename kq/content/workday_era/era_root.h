// The directory an era resolves its pins against: the canonical parent of a document's path.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "kq/base/error.h"
#include "kq/base/error_text.h"
#include "kq/content/chain/file_pin.h"
#include "kq/content/chain/pin_walk.h"

namespace kq::content {

// `missing` is the era's own text for a path without a parent; a file-system error is passed on.
// Within a walk the parent is held, reached from the directory held already that it lies below,
// and one that leads out of it fails with "asset path escapes pack" (resolve_era_directory).
inline Result<std::filesystem::path> canonical_parent(const std::filesystem::path& path,
                                                      std::string_view missing) {
  if (!path.has_parent_path()) return fail(std::string(missing));
  return resolve_era_directory(path.parent_path());
}

}  // namespace kq::content
