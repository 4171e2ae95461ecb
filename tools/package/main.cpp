// velquor-package: builds client.vqa from a release directory.
//
//   velquor-package DIRECTORY DESCRIPTION.json OUT
//
// DESCRIPTION.json holds the manifest's fields other than its files (see Description in
// package_builder.h and the README), for example
//   {"channel":"alpha","platform":"windows-x86_64","bootstrap_abi":2,
//    "bootstrap_sha256":"…","sequence":1,"label":"alpha 1","wire":6,"profile":5,"world":7,
//    "realm_namespace":"…","content_identity":"…"}
// (schema, local_state_contract and launch may be given too; they default to their one
// accepted value). Every regular file below DIRECTORY is declared, in byte-wise path order.
// Prints the package's length in bytes and its SHA-256.
//
// What a bootstrap would refuse of the manifest is refused here first, naming the field or the
// file and the rule it breaks, and so is a release it would not admit (its launch record, its
// content chain's public walk, a file that walk does not reach): OUT is then left as it was.
#include <cstdio>
#include <span>
#include <string>

#include "kq/base/hex.h"
#include "tools/arguments/tool_arguments.h"
#include "tools/files/measured_file.h"
#include "tools/package/package_builder.h"

int main(int argc, char** argv) {
  const kq::tools::Syntax syntax{
      "velquor-package",
      "usage: velquor-package DIRECTORY DESCRIPTION.json OUT\n"
      "Packs every regular file below DIRECTORY into OUT, with the manifest fields of\n"
      "DESCRIPTION.json; prints the package's length in bytes and its SHA-256.\n",
      {},
      {"DIRECTORY", "DESCRIPTION.json", "OUT"}};
  const auto args = kq::tools::read_arguments(
      std::span<char* const>(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)), syntax);
  if (!args) return args.error();
  const std::string& directory = args->positional[0];
  const std::string& description_path = args->positional[1];
  const std::string& out = args->positional[2];

  const auto refused = [](const kq::Error& error) {
    std::fprintf(stderr, "velquor-package: %s\n", error.text().c_str());
    return 1;
  };
  // A description is a few hundred bytes; anything past 64 KiB is no description.
  const auto text = kq::tools::read_input_text(description_path, 65536);
  if (!text) return refused(text.error());
  // A description the reader refuses is named, with the reader's text and position.
  auto description = kq::package_builder::parse_description(*text);
  if (!description) return refused(kq::Error(description_path + ": " + description.error().text()));
  const kq::release::Manifest header = kq::package_builder::manifest_header(*description);
  if (auto checked = kq::package_builder::check_description(header); !checked) {
    return refused(checked.error());
  }
  auto manifest = kq::package_builder::manifest_of(directory, header);
  if (!manifest) return refused(manifest.error());
  if (auto checked = kq::package_builder::check_declared_files(directory, *manifest); !checked) {
    return refused(checked.error());
  }
  if (auto admitted = kq::package_builder::check_public_part(directory, *manifest); !admitted) {
    return refused(admitted.error());
  }
  auto built = kq::package_builder::write_package(directory, *manifest, out);
  if (!built) return refused(built.error());
  std::printf("%llu %s\n", static_cast<unsigned long long>(built->bytes),
              kq::hex_lower(built->sha256).c_str());
  return 0;
}
