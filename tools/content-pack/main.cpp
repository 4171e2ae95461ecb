// content-pack DIRECTORY: writes the smallest admissible content pack into DIRECTORY and prints
// its identity, the SHA-256 of its root document.
#include <cstdio>

#include "tools/content-pack/content_pack.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: content-pack DIRECTORY\n");
    return 2;
  }
  const auto pack = kq::content_pack::smallest_pack();
  if (auto written = kq::content_pack::write_pack(argv[1], pack); !written) {
    std::fprintf(stderr, "%s\n", written.error().text().c_str());
    return 1;
  }
  std::printf("%s\n", kq::content_pack::pack_identity(pack).c_str());
  return 0;
}
