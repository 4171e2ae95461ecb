// reference-captain-selections HEADER: writes the two captain selections the program admits,
// made from the reference captain files, as a C++ header, rewriting HEADER only when its text
// changes. Every build tree runs it.
#include <string>

#include "tools/content-pack/captain_pack.h"

namespace {

std::string selections_header() {
  return kq::content_pack::captain_selections_header(kq::content_pack::reference_captain_base());
}

}  // namespace

int main(int argc, char** argv) {
  return kq::content_pack::write_generated_header(argc, argv, "reference-captain-selections", selections_header);
}
