// reference-captain-selections HEADER: writes the two captain selections the program admits,
// made from the reference captain files, as a C++ header, rewriting HEADER only when its text
// changes. Every build tree runs it.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/content-pack/captain_pack.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: reference-captain-selections HEADER\n");
    return 2;
  }
  namespace pack = kq::content_pack;
  const std::string header = pack::captain_selections_header(pack::reference_captain_base());
  {
    std::ifstream in(argv[1], std::ios::binary);
    const std::string present{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in && present == header) return 0;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << header;
  out.close();
  if (!out) {
    std::fprintf(stderr, "reference-captain-selections: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
