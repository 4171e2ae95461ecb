// Admission of a whole content chain: the newest era document is read, each era step loads its
// predecessor one level deeper down to the root content manifest, and the rules that span the
// whole chain run once it is loaded.
#pragma once

#include <filesystem>

#include "kq/base/error.h"
#include "kq/content/chain/content_set.h"

namespace kq::content {

// Admits the chain whose newest document is `path` (as the caller gives it). The embedded realm
// calendar must load first; the chain is then walked with `full_load` clear and finished by the
// closure rules. Gives the set of the whole chain or the first broken rule.
Result<ContentSet> check_content_closure(const std::filesystem::path& path);

}  // namespace kq::content
