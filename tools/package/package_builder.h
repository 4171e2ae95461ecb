// A builder of client packages: every regular file below a directory becomes a declared file,
// in byte-wise order of its relative path, and the package is written as the bootstrap reads
// it: the 54-byte header, the canonical manifest, then the files back to back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kq/base/error.h"
#include "kq/base/sha256.h"
#include "kq/json/codec.h"
#include "kq/release/records/package_manifest.h"
#include "tools/files/measured_file.h"

namespace kq::package_builder {

// The manifest's fields other than its files. The schema, the state contract and the launch
// record's name have one accepted value each and default to it.
struct Description {
  std::optional<std::string> schema;
  std::string channel;
  std::string platform;
  std::uint16_t bootstrap_abi = 0;
  std::string bootstrap_sha256;
  std::uint64_t sequence = 0;
  std::string label;
  std::uint16_t wire = 0;
  std::uint16_t profile = 0;
  std::uint64_t world = 0;
  std::string realm_namespace;
  std::string content_identity;
  std::optional<std::string> local_state_contract;
  std::optional<std::string> launch;
};

// A description document: a JSON object with the members of Description.
Result<Description> parse_description(std::string_view text);

// The manifest a description gives with no files yet.
release::Manifest manifest_header(const Description& description);

// A manifest header against what a bootstrap of a deployment made by the kit takes: the
// manifest policy's rules field by field, then the channel, platform, ABI and the digests'
// form (which deployment's root the digest names is proven when the package is published).
// The first rule broken is "FIELD: what it takes".
Status check_description(const release::Manifest& header);

// The declared files of `manifest` (see manifest_of) against the manifest policy: the first
// broken rule, after the path below `directory` that it concerns; then the release's launcher
// (check_launcher).
Status check_declared_files(const std::filesystem::path& directory,
                            const release::Manifest& manifest);

// The release in `directory`, whose manifest is `manifest` (see manifest_of), checked as a
// bootstrap checks the release it admits (release::package::verify_public_package): its launch
// record, the public walk of its content chain, and every declared file reached by that walk or
// a program file. The bootstrap's text after the directory: "DIRECTORY: non-public package
// payload", "DIRECTORY: public content closure refused", ...
Status check_public_part(const std::filesystem::path& directory, const release::Manifest& manifest);

// A release's launcher against what a bootstrap starts: a program of the machine of the
// release's `platform` that the kernel maps whole, never a script
// (release::package::check_launcher_file), judged through the descriptor that is then read.
// "LAUNCHER: " before its refusal ("Exec format error (os error 8)" among them) otherwise, or
// before the OS error text for a file that cannot be read.
Status check_launcher(const tools::MeasuredFile& launcher, std::string_view platform);

struct Built {
  release::Manifest manifest;
  std::uint64_t bytes = 0;  // of the whole package file
  Digest sha256{};          // of the whole package file
  std::uint64_t body_offset = 0;
};

// The manifest of `directory`: `header` with one entry for each regular file below it, each
// hashed through one descriptor to the length it had when opened ("PATH: changed while it was
// read" for one that changes meanwhile). A link or any other kind of entry is refused.
Result<release::Manifest> manifest_of(const std::filesystem::path& directory,
                                      release::Manifest header);

// Refuses an `out` that lies inside `directory` (after links), which the next package of the
// directory would carry: "OUT: inside DIRECTORY, whose every file is packed".
Status check_output_outside(const std::filesystem::path& directory, const std::filesystem::path& out);

// Writes the package of `manifest`, whose files are read from `directory`, to `out`, replaced
// whole: written under a fresh name beside it first (a new file, never one that is there), then
// renamed over it; nothing is left when that fails. Each file is read through one descriptor to
// the length it had when opened, and must still be what the manifest declares ("PATH: changed
// while it was read"). An `out` inside `directory` is refused first (check_output_outside).
Result<Built> write_package(const std::filesystem::path& directory,
                            const release::Manifest& manifest, const std::filesystem::path& out);

// manifest_of, then write_package.
Result<Built> build_package(const std::filesystem::path& directory, const release::Manifest& header,
                            const std::filesystem::path& out);

}  // namespace kq::package_builder

namespace kq::json {

template <>
struct Fields<package_builder::Description> {
  using T = package_builder::Description;
  static constexpr std::string_view name = "Description";
  static constexpr auto list = FieldList{
      field("schema", &T::schema),
      field("channel", &T::channel),
      field("platform", &T::platform),
      field("bootstrap_abi", &T::bootstrap_abi),
      field("bootstrap_sha256", &T::bootstrap_sha256),
      field("sequence", &T::sequence),
      field("label", &T::label),
      field("wire", &T::wire),
      field("profile", &T::profile),
      field("world", &T::world),
      field("realm_namespace", &T::realm_namespace),
      field("content_identity", &T::content_identity),
      field("local_state_contract", &T::local_state_contract),
      field("launch", &T::launch)};
};

}  // namespace kq::json
