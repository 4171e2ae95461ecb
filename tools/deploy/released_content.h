// The content of a development release: a reference chain written as a package carries it.
#pragma once

#include <filesystem>

#include "kq/base/error.h"
#include "tools/content-pack/content_pack.h"

namespace kq::deploy {

// Writes `pack` under `release`/content, as the package of a release directory `release`
// carries it: only the files that its public closure (walked from content/<root>) reaches stay,
// since a package holds exactly those, and the private content the documents pin by digest only
// goes. The chain must then still be admitted as it stands on disk; when it is not, the error
// names the removed files that are not private content (the chain's checks read them, while the
// public walk resolved their pins elsewhere) and the chain's own error.
Status write_released_content(const std::filesystem::path& release, const content_pack::Pack& pack);

}  // namespace kq::deploy
