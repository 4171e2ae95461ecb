// The directory an era resolves its pins against: the canonical parent of a document's path.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "kq/base/error.h"
#include "kq/base/error_text.h"

namespace kq::content {

// `missing` is the era's own text for a path without a parent; a file-system error is passed on.
inline Result<std::filesystem::path> canonical_parent(const std::filesystem::path& path,
                                                      std::string_view missing) {
  if (!path.has_parent_path()) return fail(std::string(missing));
  std::error_code ec;
  auto root = std::filesystem::canonical(path.parent_path(), ec);
  if (ec) return fail(os_error(ec.value()));
  return root;
}

}  // namespace kq::content
