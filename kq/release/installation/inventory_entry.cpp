/*
 * Settles the entry's text first (path grammar, digest, order, scope and length), so the file is
 * opened and hashed only for an entry that is already well formed.
 */
#include "kq/release/installation/inventory_entry.h"

#include "kq/base/hex.h"
#include "kq/platform/ordinary_file.h"
#include "kq/release/package/package_path.h"

namespace kq::release::installation {

Status check_inventory_entry(const std::filesystem::path& root, const Entry& entry,
                             std::string_view previous_path) {
  KQ_TRY(package::check_package_path(entry.path));
  const Digest expected = KQ_TRY(parse_sha256_hex(entry.sha256));
  const std::string_view path = entry.path;
  // Strictly greater, so a repeated path fails like an unsorted one: "seed/b" after "seed/b" is
  // refused.
  if (!(path > previous_path)) return fail("installer inventory scope/order");
  const bool seed = path.starts_with("seed/");
  // "engine.dll" counts as root-level; "bin/engine.dll" does not.
  const bool root_dll = path.ends_with(".dll") && path.find('/') == std::string_view::npos;
  if (!seed && !root_dll) return fail("installer inventory scope/order");
  if (entry.bytes > platform::kOrdinaryFileMaxLength) {
    return fail("installer inventory scope/order");
  }
  const Digest actual = KQ_TRY(platform::hash_ordinary_file(root / entry.path, entry.bytes));
  if (actual != expected) return fail("installer-owned file changed");
  return ok();
}

}  // namespace kq::release::installation
