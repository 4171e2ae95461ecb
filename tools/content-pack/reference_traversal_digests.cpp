// reference-traversal-digests HEADER: writes the digests of the reference traversal eras (the
// identity rows, the reading era's provenance and the Old Warrens era's) as a C++ header. Every
// build tree runs it.
#include "tools/content-pack/old_warrens_pack.h"
#include "tools/content-pack/traversal_pack.h"

namespace {

std::string header() {
  return kq::content_pack::reference_traversal_digests_header() + kq::content_pack::old_warrens_digests_header();
}

}  // namespace

int main(int argc, char** argv) {
  return kq::content_pack::write_generated_header(argc, argv, "reference-traversal-digests", header);
}
