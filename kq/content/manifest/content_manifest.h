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
#include "kq/content/art/books_art.h"
#include "kq/content/art/bow_art.h"
#include "kq/content/art/fields_art.h"
#include "kq/content/art/fishing_art.h"
#include "kq/content/art/jory_art.h"
#include "kq/content/art/needs_art.h"
#include "kq/content/art/rest_art.h"
#include "kq/content/art/tabletop_art.h"
#include "kq/content/chain/file_pin.h"
#include "kq/content/manifest/placement.h"
#include "kq/json/codec.h"

namespace kq::content {

struct Manifest {
  // Made in content_manifest.cpp: copying, moving or destroying a manifest touches all eight art
  // sections, which each file that copies one would otherwise compile anew.
  Manifest();
  Manifest(const Manifest&);
  Manifest(Manifest&&) noexcept;
  Manifest& operator=(const Manifest&);
  Manifest& operator=(Manifest&&) noexcept;
  ~Manifest();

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
  std::optional<bow_art::Art> bow;
  std::optional<rest_art::Art> rest;
  std::optional<fishing_art::Art> fishing;
  std::optional<fields_art::Art> fields;
  std::optional<jory_art::Art> jory;
  std::optional<needs_art::Art> needs;
  std::optional<tabletop_art::Art> tabletop;
  std::optional<books_art::Art> books;
};

// The index of a manifest key, 0 to 19 in declaration order, 20 for any other name.
inline constexpr std::size_t kManifestKeyCount = 20;
std::size_t visit_content_manifest_field(std::string_view key);
std::size_t visit_content_manifest_field_bytes(const std::uint8_t* data, std::size_t size);

// Reads one whole manifest document: undeclared keys are skipped, the array form may leave the
// eight sections off its end.
Result<Manifest> read_content_manifest(std::string_view bytes);
bool read_content_manifest_at(json::Reader& reader, Manifest& out);
// read_content_manifest of a scene's manifest that a walk reserved in its turn: the parse read
// ahead for exactly these bytes when there is one.
Result<Manifest> read_content_manifest_record(std::string_view bytes);

// The compact form, members in declaration order, absent sections left out. A record always
// writes the same bytes, whatever form it was read from.
Result<std::string> encode_content_manifest(const Manifest& manifest);
Result<json::Value> manifest_to_value(const Manifest& manifest);
// manifest_to_value without the `placements` member: the placements, which hold no pin, are
// then compared as records (same_placement_values).
Result<json::Value> manifest_to_value_apart_from_placements(const Manifest& manifest);

// Whether `after` keeps the meaning of `before`: every member is the same, by their encodings,
// but those a scene era gives anew (the schema, the physical, body and motion pins, the assets
// and, with `new_placements`, the placements).
Result<bool> keeps_manifest_meaning(const Manifest& before, const Manifest& after, bool new_placements);

// True when any of the eight art sections is present.
bool has_art_section(const Manifest& manifest);

}  // namespace kq::content

template <>
struct kq::json::Fields<kq::content::Manifest> {
  using T = kq::content::Manifest;
  static constexpr std::string_view name = "Manifest";
  static constexpr bool skip_unknown = true;
  static constexpr std::size_t min_elements = 12;
  static constexpr auto list = FieldList{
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
