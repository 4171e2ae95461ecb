// reference-depot-documents KIND FILE: writes a compiled-in document that only the reference
// pack can give, rewriting FILE only when its bytes change. KIND "additions" is the depot
// additions (their model pins are the digests of the builder's model files); "ground" is the
// recovery ground completion over the reference depot scene (its physical digest and its tiles'
// model digests are that scene's) and "ground-solid" the scene's solid that the recovery scene
// check reads. Every build tree runs it.
#include <cstdio>
#include <string>
#include <string_view>

#include "tools/content-pack/depot_pack.h"
#include "tools/content-pack/recovery_pack.h"

namespace {

// The exit status of writing `bytes` to `path`.
int write_if_changed(const char* path, const std::string& bytes) {
  return kq::content_pack::write_if_changed(path, bytes, "reference-depot-documents") ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: reference-depot-documents additions|ground|ground-solid FILE\n");
    return 2;
  }
  const std::string_view kind = argv[1];
  namespace pack = kq::content_pack;
  if (kind == "additions") return write_if_changed(argv[2], pack::depot_additions_text());
  if (kind == "ground") return write_if_changed(argv[2], pack::recovery_ground_for(pack::reference_depot_pack()));
  if (kind == "ground-solid") {
    return write_if_changed(argv[2], pack::recovery_ground_solid_for(pack::reference_depot_pack()));
  }
  std::fprintf(stderr, "reference-depot-documents: unknown document %s\n", argv[1]);
  return 2;
}
