// reference-readiness-content DIRECTORY: writes the headers of the readiness and grounded defeat
// values the program compiles in, made from the reference content of readiness_pack.cpp and
// grounded_defeat_pack.cpp: readiness/approved_readiness_content.h and
// grounded_defeat/released_grounded_defeat.h below DIRECTORY. A header is rewritten only when
// its text changes. Every build tree runs it.
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "tools/content-pack/grounded_defeat_pack.h"
#include "tools/content-pack/readiness_pack.h"

namespace {

constexpr std::string_view kTool = "reference-readiness-content";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: reference-readiness-content DIRECTORY\n");
    return 2;
  }
  const std::filesystem::path directory = argv[1];
  const bool written =
      kq::content_pack::write_if_changed(directory / "readiness" / "approved_readiness_content.h",
                                         kq::content_pack::approved_readiness_header(), kTool) &&
      kq::content_pack::write_if_changed(directory / "grounded_defeat" / "released_grounded_defeat.h",
                                         kq::content_pack::released_grounded_defeat_header(), kTool);
  return written ? 0 : 1;
}
