#include "kq/content/traversal/art_section_checks.h"

namespace kq::content::traversal {

// The sections' own checks are not built yet; until they are, a traversal scene refuses the
// sections as the presentation contracts do.
Status tabletop_art_check(const tabletop_art::Art&, const Manifest&) {
  return fail("tabletop art check not supported yet");
}

Status books_art_check(const books_art::Art&, const std::vector<std::string>&) {
  return fail("books art check not supported yet");
}

}  // namespace kq::content::traversal
