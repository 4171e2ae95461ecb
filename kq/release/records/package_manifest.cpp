#include "kq/release/records/package_manifest.h"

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

}  // namespace kq::release
