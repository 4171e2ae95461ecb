/*
 * Reads a content manifest from JSON text, writes it back, and compares two manifests through what
 * is written. The field list in the header drives both reading and encoding, so one record has one
 * encoding, whatever form it came in. The value form is put together by hand and must be kept in
 * step with that list.
 */
#include "kq/content/manifest/content_manifest.h"

#include <array>

#include "kq/content/chain/parse_ahead.h"

namespace kq::content {

namespace {

using ManifestCodec = json::Codec<Manifest>;

}  // namespace

Manifest::Manifest() = default;
Manifest::Manifest(const Manifest&) = default;
Manifest::Manifest(Manifest&&) noexcept = default;
Manifest& Manifest::operator=(const Manifest&) = default;
Manifest& Manifest::operator=(Manifest&&) noexcept = default;
Manifest::~Manifest() = default;

std::size_t visit_content_manifest_field(std::string_view key) { return ManifestCodec::find(key); }

// Views the bytes in place, so they need no terminating zero; the size alone sets the end of the
// key.
std::size_t visit_content_manifest_field_bytes(const std::uint8_t* data, std::size_t size) {
  return visit_content_manifest_field(std::string_view(reinterpret_cast<const char*>(data), size));
}

bool read_content_manifest_at(json::Reader& reader, Manifest& out) {
  return ManifestCodec::read(reader, out);
}

Result<Manifest> read_content_manifest(std::string_view bytes) { return json::read<Manifest>(bytes); }

Result<Manifest> read_content_manifest_record(std::string_view bytes) {
  // A stored parse is moved out, not copied. With no read-ahead at work, or none for these bytes,
  // the text is parsed here, so callers get a manifest either way.
  if (ParseAhead* ahead = ParseAhead::current()) {
    if (auto parsed = ahead->take_manifest(bytes)) return std::move(*parsed);
  }
  return read_content_manifest(bytes);
}

bool has_art_section(const Manifest& m) {
  return m.bow || m.rest || m.fishing || m.fields || m.jory || m.needs || m.tabletop || m.books;
}

Result<std::string> encode_content_manifest(const Manifest& manifest) {
  std::string out;
  out.reserve(128);
  json::append(out, manifest);
  return out;
}

Result<bool> keeps_manifest_meaning(const Manifest& before, const Manifest& after, bool new_placements) {
  // Works on a copy of the newer manifest in which the members free to change are set to the old
  // values. Whatever still differs in the encodings is a real change: another schema alone gives
  // true, another fit gives false. A failure to encode is returned as an error, not as false.
  Manifest manifest = after;
  manifest.schema = before.schema;
  manifest.physical = before.physical;
  manifest.body = before.body;
  manifest.motion = before.motion;
  manifest.assets = before.assets;
  if (new_placements) manifest.placements = before.placements;
  return KQ_TRY(encode_content_manifest(manifest)) == KQ_TRY(encode_content_manifest(before));
}

namespace {

// A member added to the manifest's field list must be added here too, or the two forms drift
// apart. Only the bow and tabletop conversions can fail, and their error ends the whole
// conversion.
Result<json::Value> manifest_value(const Manifest& manifest, bool with_placements) {
  json::Array clips(manifest.clips.begin(), manifest.clips.end());
  json::Value assets{json::Object{}};
  for (const auto& [name, pin] : manifest.assets) assets.set(name, file_pin_to_value(pin));
  json::Value value{json::Object{}};
  value.set("schema", manifest.schema);
  value.set("scene", manifest.scene);
  value.set("physical", file_pin_to_value(manifest.physical));
  value.set("body", file_pin_to_value(manifest.body));
  value.set("motion", file_pin_to_value(manifest.motion));
  value.set("fit", manifest.fit);
  value.set("joints", manifest.joints);
  value.set("clips", std::move(clips));
  value.set("body_vertex_limit", manifest.body_vertex_limit);
  value.set("assets", std::move(assets));
  if (with_placements) {
    json::Array placements;
    for (const auto& placement : manifest.placements) placements.push_back(placement_to_value(placement));
    value.set("placements", std::move(placements));
  }
  value.set("source_assembly_sha256", manifest.source_assembly_sha256);
  // A section is written only when present.
  if (manifest.bow) value.set("bow", KQ_TRY(bow_art_to_value(*manifest.bow)));
  if (manifest.rest) value.set("rest", rest_art_to_value(*manifest.rest));
  if (manifest.fishing) value.set("fishing", fishing_art_to_value(*manifest.fishing));
  if (manifest.fields) value.set("fields", fields_art_to_value(*manifest.fields));
  if (manifest.jory) value.set("jory", jory_art_to_value(*manifest.jory));
  if (manifest.needs) value.set("needs", needs_art_to_value(*manifest.needs));
  if (manifest.tabletop) value.set("tabletop", KQ_TRY(tabletop_art_to_value(*manifest.tabletop)));
  if (manifest.books) value.set("books", books_art_to_value(*manifest.books));
  return value;
}

}  // namespace

Result<json::Value> manifest_to_value(const Manifest& manifest) { return manifest_value(manifest, true); }

Result<json::Value> manifest_to_value_apart_from_placements(const Manifest& manifest) {
  return manifest_value(manifest, false);
}

}  // namespace kq::content
