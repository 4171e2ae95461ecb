// reference-art-digests HEADER: writes the SHA-256 texts of the reference art files as a C++
// header, rewriting HEADER only when its text changes. Every build tree runs it.
#include "tools/content-pack/art_pack.h"

int main(int argc, char** argv) {
  return kq::content_pack::write_generated_header(argc, argv, "reference-art-digests",
                                                  kq::content_pack::reference_art_digests_header);
}
