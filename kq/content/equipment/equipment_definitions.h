// The equipment definitions document: the wearable items of a pack, each one good of the goods
// registry (matched by position) with its worn and world payload files, the numbered grants
// that name them, and the pack capacity. Equipment eras keep it checked in their catalogue;
// retained items and definitions are compared by their canonical texts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "kq/base/error.h"
#include "kq/base/sha256.h"
#include "kq/content/chain/file_pin.h"
#include "kq/json/codec.h"

namespace kq::content::equipment {

inline constexpr std::string_view kDefinitionsSchema = "velquor.v4.equipment-definitions/1";
// The bound of a definitions document (the equipment era's bound on its pin).
inline constexpr std::uint64_t kDefinitionsBound = 65536;
inline constexpr std::uint64_t kGearPayloadBound = 4194304;

struct Grant {
  std::uint64_t grant_id = 0;
  std::string definition;
  friend bool operator==(const Grant&, const Grant&) = default;
};

struct ItemDef {
  std::string id;
  std::string label;
  std::string slot;
  std::string fit;
  std::string hand_usage;
  std::string animation_family;
  std::vector<std::string> hides_body_regions;
  std::map<std::string, std::int32_t> stats;  // byte order of the keys
  FilePin worn;
  FilePin world;
  friend bool operator==(const ItemDef&, const ItemDef&) = default;
};

struct Definitions {
  std::string schema;
  std::uint16_t pack_capacity = 0;
  std::vector<Grant> grants;
  std::vector<ItemDef> items;
  friend bool operator==(const Definitions&, const Definitions&) = default;
};

Result<Definitions> read_equipment_definitions(std::string_view bytes);

// Admits a document: the items are goods 0, 1, … of the compiled-in goods registry, each worn
// on the wrists, with the one set of semantics the game supports, and well-formed payload pins;
// 1 to 16 grants with distinct non-zero ids, each naming an item. Pins' files are not opened.
Status check_equipment_definitions(const Definitions& definitions);

// Canonical compact texts: every key in declaration order, `stats` in key order, pins as
// {"path","sha256","bytes"}. Equal records give equal texts and different records different ones.
std::string serialize_grant(const Grant& grant);
std::string serialize_item_def(const ItemDef& item);
std::string serialize_definitions(const Definitions& definitions);
inline std::string item_def_json(const ItemDef& item) { return serialize_item_def(item); }
inline std::string definitions_json(const Definitions& definitions) {
  return serialize_definitions(definitions);
}

// A checked catalogue, as an equipment era adds it to the chain.
struct EquipmentCatalogue {
  std::filesystem::path pack_root;  // canonical directory of the era document
  Definitions definitions;
  Digest document_digest{};     // SHA-256 of the era document
  Digest predecessor_digest{};  // the era's predecessor pin, decoded
};

}  // namespace kq::content::equipment

template <>
struct kq::json::Fields<kq::content::equipment::Grant> {
  using T = kq::content::equipment::Grant;
  static constexpr std::string_view name = "Grant";
  static constexpr auto list =
      FieldList{field("grant_id", &T::grant_id), field("definition", &T::definition)};
};

template <>
struct kq::json::Fields<kq::content::equipment::ItemDef> {
  using T = kq::content::equipment::ItemDef;
  static constexpr std::string_view name = "ItemDef";
  static constexpr auto list = FieldList{
      field("id", &T::id),
      field("label", &T::label),
      field("slot", &T::slot),
      field("fit", &T::fit),
      field("hand_usage", &T::hand_usage),
      field("animation_family", &T::animation_family),
      field("hides_body_regions", &T::hides_body_regions),
      field("stats", &T::stats),
      field("worn", &T::worn),
      field("world", &T::world)};
};

template <>
struct kq::json::Fields<kq::content::equipment::Definitions> {
  using T = kq::content::equipment::Definitions;
  static constexpr std::string_view name = "Definitions";
  static constexpr auto list =
      FieldList{field("schema", &T::schema), field("pack_capacity", &T::pack_capacity),
                 field("grants", &T::grants), field("items", &T::items)};
};
