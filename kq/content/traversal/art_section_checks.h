// The tabletop and books art checks that the traversal comparisons run on a new section.
#pragma once

#include <string>
#include <vector>

#include "kq/base/error.h"
#include "kq/content/manifest/content_manifest.h"

namespace kq::content::traversal {

Status tabletop_art_check(const tabletop_art::Art& art, const Manifest& manifest);
Status books_art_check(const books_art::Art& art, const std::vector<std::string>& clips);

}  // namespace kq::content::traversal
