/*
 * Binds the field lists in the header to the shared JSON codec and adds a lookup by declared path.
 */
#include "kq/release/records/package_manifest.h"

#include <algorithm>

namespace kq::release {

void serialize_package_manifest(std::string& out, const Manifest& manifest) {
  json::append(out, manifest);
}

void serialize_package_entry(std::string& out, const Entry& entry) { json::append(out, entry); }

bool deserialize_package_manifest(json::Reader& reader, Manifest& out) {
  return json::Codec<Manifest>::read(reader, out);
}

bool deserialize_package_entry(json::Reader& reader, Entry& out) {
  return json::Codec<Entry>::read(reader, out);
}

Result<Manifest> parse_package_manifest(std::string_view text) { return json::read<Manifest>(text); }

// Compares paths exactly, and the first of two equal paths wins. The pointer leads into
// manifest.files, so it is valid only while that vector lives unchanged.
const Entry* declared_entry(const Manifest& manifest, std::string_view path) {
  const auto found = std::ranges::find(manifest.files, path, &Entry::path);
  return found == manifest.files.end() ? nullptr : &*found;
}

}  // namespace kq::release
