// reference-readiness-content DIRECTORY: writes the headers of the readiness and grounded defeat
// values the program compiles in, made from the reference content of readiness_pack.cpp and
// grounded_defeat_pack.cpp: readiness/approved_readiness_content.h and
// grounded_defeat/released_grounded_defeat.h below DIRECTORY. A header is rewritten only when
// its text changes. Every build tree runs it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/content-pack/grounded_defeat_pack.h"
#include "tools/content-pack/readiness_pack.h"

namespace {

bool write_if_changed(const std::filesystem::path& path, const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  {
    std::ifstream in(path, std::ios::binary);
    const std::string present{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in && present == text) return true;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) std::fprintf(stderr, "reference-readiness-content: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: reference-readiness-content DIRECTORY\n");
    return 2;
  }
  const std::filesystem::path directory = argv[1];
  const bool written =
      write_if_changed(directory / "readiness" / "approved_readiness_content.h",
                       kq::content_pack::approved_readiness_header()) &&
      write_if_changed(directory / "grounded_defeat" / "released_grounded_defeat.h",
                       kq::content_pack::released_grounded_defeat_header());
  return written ? 0 : 1;
}
