// velquor-package: builds client.vqa from a release directory.
//
//   velquor-package DIRECTORY DESCRIPTION.json OUT
//
// DESCRIPTION.json holds the manifest's fields other than its files, for example
//   {"channel":"alpha","platform":"windows-x86_64","bootstrap_abi":2,
//    "bootstrap_sha256":"…","sequence":1,"label":"alpha 1","wire":6,"profile":5,"world":7,
//    "realm_namespace":"…","content_identity":"…"}
// (schema, local_state_contract and launch may be given too; they default to their one
// accepted value). Every regular file below DIRECTORY is declared, in byte-wise path order.
// Prints the package's length in bytes and its SHA-256.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "kq/base/hex.h"
#include "tools/package/package_builder.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: velquor-package DIRECTORY DESCRIPTION.json OUT\n");
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "velquor-package: cannot read %s\n", argv[2]);
    return 1;
  }
  const std::string text(std::istreambuf_iterator<char>(in), {});
  auto description = kq::package_builder::parse_description(text);
  if (!description) {
    std::fprintf(stderr, "velquor-package: %s\n", description.error().text().c_str());
    return 1;
  }
  auto built = kq::package_builder::build_package(
      argv[1], kq::package_builder::manifest_header(*description), argv[3]);
  if (!built) {
    std::fprintf(stderr, "velquor-package: %s\n", built.error().text().c_str());
    return 1;
  }
  std::printf("%llu %s\n", static_cast<unsigned long long>(built->bytes),
              kq::hex_lower(built->sha256).c_str());
  return 0;
}
