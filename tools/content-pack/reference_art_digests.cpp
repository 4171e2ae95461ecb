// reference-art-digests HEADER: writes the SHA-256 texts of the reference art files as a C++
// header, rewriting HEADER only when its text changes. Every build tree runs it.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/content-pack/art_pack.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: reference-art-digests HEADER\n");
    return 2;
  }
  const std::string header = kq::content_pack::reference_art_digests_header();
  {
    std::ifstream in(argv[1], std::ios::binary);
    const std::string present{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in && present == header) return 0;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << header;
  out.close();
  if (!out) {
    std::fprintf(stderr, "reference-art-digests: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
