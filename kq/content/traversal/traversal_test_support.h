// Small in-memory fixtures of the traversal tests: pins, manifests, selections, doors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kq/base/bytes.h"
#include "kq/base/sha256.h"
#include "kq/content/chain/content_digest.h"
#include "kq/content/manifest/content_manifest.h"
#include "kq/content/traversal/traversal_records.h"
#include "kq/content/workday_era/workday_doors.h"
#include "kq/json/value.h"

namespace kq::content::traversal::testing {

// A 64-character lower-case digest text that stands for `name`.
inline std::string digest_of(std::string_view name) { return hex_text(sha256_digest(as_bytes(name))); }

inline FilePin pin(std::string_view name, std::uint64_t bytes = 1) {
  return {std::string(name), digest_of(name), bytes};
}

inline Placement placement(std::string_view id, std::string_view asset) {
  Placement p;
  p.id = std::string(id);
  p.asset = std::string(asset);
  p.scale = {1, 1, 1};
  return p;
}

inline Manifest base_manifest() {
  Manifest m;
  m.schema = "velquor.v4.expedition-presentation/1";
  m.scene = "scene";
  m.physical = pin("physical");
  m.body = pin("body");
  m.motion = pin("motion");
  m.fit = "fit";
  m.joints = 1;
  m.clips = {"idle"};
  m.body_vertex_limit = 10;
  m.assets = {{"house", pin("house")}, {"well", pin("well")}};
  m.placements = {placement("house", "house"), placement("well", "well")};
  m.source_assembly_sha256 = digest_of("assembly");
  return m;
}

inline json::Value value(std::string_view text) { return *json::parse_value(text); }

inline Selection selection_with(std::string_view provenance) {
  Selection s;
  s.schema = std::string(kSelectionSchema);
  s.sources = value("[]");
  s.provenance = value(provenance);
  return s;
}

inline workday::Door door(std::uint16_t id, std::uint16_t placement_index, std::uint64_t owner = 1) {
  workday::Door d;
  d.id = id;
  d.placement_index = placement_index;
  d.placement_id = "door" + std::to_string(id);
  d.owner_cell = owner;
  d.local_triangles = {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}};
  return d;
}

inline workday::Doors doors(std::string_view schema, std::uint16_t count, std::uint16_t first_id = 1) {
  workday::Doors d;
  d.schema = std::string(schema);
  for (std::uint16_t i = 0; i < count; ++i) d.doors.push_back(door(first_id + i, 0));
  return d;
}

// A digest whose 32 bytes are all `n`.
inline Digest digest(std::uint8_t n) {
  Digest d{};
  d.fill(n);
  return d;
}

// A small flat triangle with its corner at (e, n, u).
inline Triangle flat(std::int32_t e, std::int32_t n, std::int32_t u = 0) {
  return {{{e, n, u}, {e + 10, n, u}, {e, n + 10, u}}};
}

// A case of a table: a change of the fixture and the text the comparison then gives. The change
// is a plain function (a lambda without captures): a table of std::function would compile a
// manager and an invoker for every lambda of every table.
template <class Fixture>
struct FixtureCase {
  const char* name;
  void (*change)(Fixture&);
  std::string_view expected;
};

}  // namespace kq::content::traversal::testing
