// reference-traversal-digests HEADER: writes the digests of the reference traversal eras (the
// identity rows and the reading era's provenance) as a C++ header. Every build tree runs it.
#include "tools/content-pack/traversal_pack.h"

int main(int argc, char** argv) {
  return kq::content_pack::write_generated_header(argc, argv, "reference-traversal-digests",
                                                  kq::content_pack::reference_traversal_digests_header);
}
