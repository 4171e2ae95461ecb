/*
 * Writes the whole pack first, lets the public closure walk the files on disk, then deletes
 * whatever the walk did not reach. The content check comes last, so it judges only what remains.
 */
#include "tools/deploy/released_content.h"

#include <set>
#include <string>
#include <vector>

#include "kq/content/chain/content_closure.h"
#include "kq/release/package/public_closure.h"
#include "kq/release/runtime/unicode_text.h"

namespace kq::deploy {

namespace fs = std::filesystem;

Status write_released_content(const fs::path& release, const content_pack::Pack& pack) {
  KQ_TRY(content_pack::write_pack(release / "content", pack));
  std::set<std::string> public_paths, private_paths;
  KQ_TRY(release::package::check_public_closure(release, "content/" + pack.root, public_paths,
                                                private_paths, 0));
  std::vector<std::string> unreached;
  for (const content_pack::PackFile& file : pack.files) {
    const std::string path = "content/" + file.path;
    if (public_paths.contains(path)) continue;
    // Private paths are looked up in lower case, public ones as written. Both kinds of unreached
    // file are removed, but only the non-private ones are kept for the error text.
    if (!private_paths.contains(release::runtime::ascii_lower(path))) unreached.push_back(file.path);
    std::error_code ec;
    fs::remove(release / path, ec);
    if (ec) return fail("cannot remove " + (release / path).string() + ": " + ec.message());
  }
  if (auto set = content::check_content_closure(release / "content" / pack.root); !set) {
    std::string named;
    // At most four names are listed: six unreached files give four names and " and 2 more".
    for (std::size_t i = 0; i < unreached.size() && i < 4; ++i) named += (i ? ", " : "") + unreached[i];
    if (unreached.size() > 4) named += " and " + std::to_string(unreached.size() - 4) + " more";
    return fail("the content chain is refused without the files its public closure does not reach (" +
                (named.empty() ? std::string("none but private content") : named) + "): " +
                set.error().text());
  }
  return ok();
}

}  // namespace kq::deploy
