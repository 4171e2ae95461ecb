// The recovery scene era descriptor and the recovery ground completion it pins: two ground tiles
// of the predecessor scene and the floor triangles the completion adds beside them.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "kq/content/chain/file_pin.h"
#include "kq/content/world/physical.h"
#include "kq/json/codec.h"

namespace kq::content::recovery_scene {

// Compared for exact equality, so a descriptor ending in /2 is refused.
inline constexpr std::string_view kEraSchema = "velquor.v4.recovery-scene/1";

// One existing ground tile, named by its placement and by the digest of the model that placement
// must still use.
struct Tile {
  std::string placement_id;
  std::string model_sha256;
  // 16-bit indices: reading refuses 65536, negative numbers and fractions.
  std::vector<std::uint16_t> source_triangles;
  friend bool operator==(const Tile&, const Tile&) = default;
};

// The defaulted equality decides whether a pack's completion matches the compiled one, so a field
// added here joins that comparison at once.
struct Ground {
  std::string schema;
  // Must equal the physical digest in the predecessor's manifest.
  std::string source_physical_sha256;
  std::vector<Tile> tiles;
  std::vector<Triangle> floors;
  friend bool operator==(const Ground&, const Ground&) = default;
};

// Three pins, each with a digest and a size, so limits can be applied before a file is opened.
struct Era {
  std::string schema;
  FilePin predecessor;
  FilePin presentation;  // a presentation document
  FilePin ground;
};

inline Result<Era> read_recovery_scene_era(std::string_view bytes) { return json::read<Era>(bytes); }
inline Result<Ground> read_recovery_ground(std::string_view bytes) { return json::read<Ground>(bytes); }

}  // namespace kq::content::recovery_scene

// The list's order is part of the format, because records may be written as plain arrays. The name
// shows up in error texts such as "struct Tile with 3 elements".
template <>
struct kq::json::Fields<kq::content::recovery_scene::Tile> {
  using T = kq::content::recovery_scene::Tile;
  static constexpr std::string_view name = "Tile";
  static constexpr auto list = FieldList{field("placement_id", &T::placement_id),
                                          field("model_sha256", &T::model_sha256),
                                          field("source_triangles", &T::source_triangles)};
};

template <>
struct kq::json::Fields<kq::content::recovery_scene::Ground> {
  using T = kq::content::recovery_scene::Ground;
  static constexpr std::string_view name = "Ground";
  // For example, ["s","p",[],[]] reads as schema s, source digest p and two empty lists.
  static constexpr auto list =
      FieldList{field("schema", &T::schema), field("source_physical_sha256", &T::source_physical_sha256),
                 field("tiles", &T::tiles), field("floors", &T::floors)};
};

template <>
struct kq::json::Fields<kq::content::recovery_scene::Era> {
  using T = kq::content::recovery_scene::Era;
  static constexpr std::string_view name = "Era";
  static constexpr auto list = FieldList{field("schema", &T::schema), field("predecessor", &T::predecessor),
                                          field("presentation", &T::presentation), field("ground", &T::ground)};
};
