// content-pack DIRECTORY: writes the smallest admissible content pack into DIRECTORY and prints
// its identity, the SHA-256 of its root document.
// content-pack --released DIRECTORY: writes the reference chain a development release ships
// instead, and prints its identity and the path of its root document, separated by a space.
#include <cstdio>
#include <string_view>

#include "tools/content-pack/content_pack.h"
#include "tools/content-pack/reference_chain.h"

int main(int argc, char** argv) {
  const bool released = argc == 3 && std::string_view(argv[1]) == "--released";
  if (argc != 2 && !released) {
    std::fprintf(stderr, "usage: content-pack [--released] DIRECTORY\n");
    return 2;
  }
  const auto pack = released ? kq::content_pack::released_chain() : kq::content_pack::smallest_pack();
  if (auto written = kq::content_pack::write_pack(argv[argc - 1], pack); !written) {
    std::fprintf(stderr, "%s\n", written.error().text().c_str());
    return 1;
  }
  if (released) {
    std::printf("%s %s\n", kq::content_pack::pack_identity(pack).c_str(), pack.root.c_str());
  } else {
    std::printf("%s\n", kq::content_pack::pack_identity(pack).c_str());
  }
  return 0;
}
