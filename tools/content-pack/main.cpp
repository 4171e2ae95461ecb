// content-pack DIRECTORY: writes the smallest admissible content pack into DIRECTORY and prints
// its identity, the SHA-256 of its root document.
// content-pack --released DIRECTORY: writes the reference chain a development release ships
// instead, and prints its identity and the path of its root document, separated by a space.
#include <cstdio>
#include <span>

#include "tools/arguments/tool_arguments.h"
#include "tools/content-pack/content_pack.h"
#include "tools/content-pack/reference_chain.h"

int main(int argc, char** argv) {
  const kq::tools::Syntax syntax{
      "content-pack",
      "usage: content-pack [--released] DIRECTORY\n"
      "Writes the smallest admissible content pack into DIRECTORY and prints its identity;\n"
      "with --released, the reference chain a development release ships, and the path of its\n"
      "root document after the identity.\n",
      {{"--released", true}},
      {"DIRECTORY"}};
  const auto args = kq::tools::read_arguments(
      std::span<char* const>(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)), syntax);
  if (!args) return args.error();
  const bool released = args->has("--released");
  const auto pack = released ? kq::content_pack::released_chain() : kq::content_pack::smallest_pack();
  if (auto written = kq::content_pack::write_pack(args->positional[0], pack); !written) {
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
