// The package manifest of a client package and its list of declared files, with the one
// canonical JSON text the package reader, the installation state and the installer inventory
// compare byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kq/base/error.h"
#include "kq/json/codec.h"

namespace kq::release {

// One declared file of a package.
struct Entry {
  std::string path;
  std::uint64_t bytes = 0;
  std::string sha256;
  friend bool operator==(const Entry&, const Entry&) = default;
};

struct Manifest {
  std::string schema;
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
  std::string local_state_contract;
  std::string launch;
  std::vector<Entry> files;
  friend bool operator==(const Manifest&, const Manifest&) = default;
};

// Appends the canonical text.
void serialize_package_manifest(std::string& out, const Manifest& manifest);
void serialize_package_entry(std::string& out, const Entry& entry);

// Reads one value at the reader's position (a nested manifest, or one element of a list).
bool deserialize_package_manifest(json::Reader& reader, Manifest& out);
bool deserialize_package_entry(json::Reader& reader, Entry& out);

// A whole manifest document: at most 127 levels, only whitespace after it.
Result<Manifest> parse_package_manifest(std::string_view text);

// The entry that declares `path`, or null when the manifest declares no such file.
const Entry* declared_entry(const Manifest& manifest, std::string_view path);

}  // namespace kq::release

namespace kq::json {

template <>
struct Fields<release::Entry> {
  using T = release::Entry;
  static constexpr std::string_view name = "Entry";
  static constexpr auto list = FieldList{field("path", &T::path), field("bytes", &T::bytes),
                                          field("sha256", &T::sha256)};
};

template <>
struct Fields<release::Manifest> {
  using T = release::Manifest;
  static constexpr std::string_view name = "Manifest";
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
      field("launch", &T::launch),
      field("files", &T::files)};
};

}  // namespace kq::json
