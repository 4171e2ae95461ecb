/*
 * Judges a package path by its bytes alone, without looking at a disk. check_package_path bounds
 * the total length and the component count first, then cuts the path at each "/" and hands the
 * pieces in turn to valid_component, which asks reserved_stem last. The first piece refused ends
 * the check.
 */
#include "kq/release/package/package_path.h"

#include <algorithm>
#include <array>

namespace kq::release::package {
namespace {

bool allowed_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '.' || c == '_';
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Device names that a file name may not take, whatever its extension.
bool reserved_stem(std::string_view stem) {
  static constexpr std::array<std::string_view, 4> kPlain = {"con", "prn", "aux", "nul"};
  // No reserved name is longer than four characters, so a longer stem such as "console" passes
  // before it is copied.
  if (stem.size() > 4) return false;
  std::string folded(stem);
  std::transform(folded.begin(), folded.end(), folded.begin(), lower);
  if (std::ranges::find(kPlain, folded) != kPlain.end()) return true;
  return folded.size() == 4 && (folded.starts_with("com") || folded.starts_with("lpt")) &&
         folded[3] >= '0' && folded[3] <= '9';
}

bool valid_component(std::string_view c) {
  if (c.empty() || c.size() > kPackagePathComponentMaxBytes) return false;
  if (c.front() == '.' || c.back() == '.') return false;
  if (!std::ranges::all_of(c, allowed_byte)) return false;
  // Without a "." find gives npos and the whole component is the stem; "LPT0.x.y" is judged by
  // "LPT0".
  return !reserved_stem(c.substr(0, c.find('.')));
}

}  // namespace

Status check_package_path(std::string_view path) {
  if (path.empty() || path.size() > kPackagePathMaxBytes) return fail("package path bound");
  // Components are one more than separators: 32 slashes make 33 components, which is refused.
  if (std::ranges::count(path, '/') + 1 > static_cast<long>(kPackagePathMaxComponents)) {
    return fail("package path bound");
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::string_view component =
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!valid_component(component)) return fail("package path grammar");
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return ok();
}

}  // namespace kq::release::package
