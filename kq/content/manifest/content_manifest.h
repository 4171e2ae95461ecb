// The content manifest: the root document of every content pack and the manifest part of every
// presentation: the body model and its clips, the pinned files of a scene, its placements and
// up to eight art sections.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kq/base/error.h"
#include "kq/content/chain/file_pin.h"
#include "kq/content/manifest/placement.h"
#include "kq/json/codec.h"

namespace kq::content {

// An art section as read so far: any JSON value, kept whole. The art sections' own records and
// readers are not part of this program yet; the presentation contracts refuse a manifest that
// holds one.
using ArtSection = json::Value;

struct Manifest {
  std::string schema;
  std::string scene;
  FilePin physical;
  FilePin body;
  FilePin motion;
  std::string fit;
  std::uint64_t joints = 0;
  std::vector<std::string> clips;
  std::uint64_t body_vertex_limit = 0;
  FilePinMap assets;
  std::vector<Placement> placements;
  std::string source_assembly_sha256;
  std::optional<ArtSection> bow;
  std::optional<ArtSection> rest;
  std::optional<ArtSection> fishing;
  std::optional<ArtSection> fields;
  std::optional<ArtSection> jory;
  std::optional<ArtSection> needs;
  std::optional<ArtSection> tabletop;
  std::optional<ArtSection> books;
};

// The index of a manifest key, 0 to 19 in declaration order, 20 for any other name.
inline constexpr std::size_t kManifestKeyCount = 20;
std::size_t visit_content_manifest_field(std::string_view key);
std::size_t visit_content_manifest_field_bytes(const std::uint8_t* data, std::size_t size);

// Reads one whole manifest document: undeclared keys are skipped, the array form may leave the
// eight sections off its end.
Result<Manifest> read_content_manifest(std::string_view bytes);
bool read_content_manifest_at(json::Reader& reader, Manifest& out);

// The compact form, members in declaration order, absent sections left out. A record always
// writes the same bytes, whatever form it was read from.
Result<std::string> encode_content_manifest(const Manifest& manifest);
Result<json::Value> manifest_to_value(const Manifest& manifest);

// True when any of the eight art sections is present.
bool has_art_section(const Manifest& manifest);

}  // namespace kq::content

template <>
struct kq::json::Fields<kq::content::Manifest> {
  using T = kq::content::Manifest;
  static constexpr std::string_view name = "Manifest";
  static constexpr bool skip_unknown = true;
  static constexpr std::size_t min_elements = 12;
  static constexpr auto list = std::tuple{
      field("schema", &T::schema),
      field("scene", &T::scene),
      field("physical", &T::physical),
      field("body", &T::body),
      field("motion", &T::motion),
      field("fit", &T::fit),
      field("joints", &T::joints),
      field("clips", &T::clips),
      field("body_vertex_limit", &T::body_vertex_limit),
      field("assets", &T::assets),
      field("placements", &T::placements),
      field("source_assembly_sha256", &T::source_assembly_sha256),
      field("bow", &T::bow).omit_when_empty(),
      field("rest", &T::rest).omit_when_empty(),
      field("fishing", &T::fishing).omit_when_empty(),
      field("fields", &T::fields).omit_when_empty(),
      field("jory", &T::jory).omit_when_empty(),
      field("needs", &T::needs).omit_when_empty(),
      field("tabletop", &T::tabletop).omit_when_empty(),
      field("books", &T::books).omit_when_empty()};
};
