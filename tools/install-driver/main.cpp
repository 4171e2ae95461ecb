// kq-install-driver uninstall ROOT ROOT_METADATA CHANNEL INVENTORY
//
// Runs the uninstaller over ROOT with the documents read from the three files, prints "ok" or
// the error text on one line, and exits 0 on success and 1 on failure.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "kq/release/installation/uninstall.h"

namespace {

std::string read_all(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int report(const kq::Status& status) {
  std::printf("%s\n", status ? "ok" : status.error().text().c_str());
  return status ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "uninstall" && argc == 6) {
    const std::string root_metadata = read_all(argv[3]);
    const std::string channel = read_all(argv[4]);
    const std::string inventory = read_all(argv[5]);
    return report(kq::release::installation::uninstall(argv[2], kq::as_bytes(root_metadata),
                                                       kq::as_bytes(channel),
                                                       kq::as_bytes(inventory)));
  }
  std::fputs("usage: kq-install-driver uninstall ROOT ROOT_METADATA CHANNEL INVENTORY\n", stderr);
  return 2;
}
