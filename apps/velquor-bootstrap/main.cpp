// The executable's entry: the only place where the process ends.
#include <cstdio>
#include <cstring>

namespace {

constexpr char kVersionLine[] = "velquor-bootstrap Hold the Ridge\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fwrite(kVersionLine, 1, sizeof kVersionLine - 1, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  std::fputs("bootstrap_refused: the release runtime is not built yet\n", stderr);
  return 1;
}
