// The equipment era step: admits an equipment catalogue into the chain below the workday era.
// A new catalogue may only add grants and items after those of the newest catalogue already in
// the chain, and keeps its pack capacity.
#pragma once

#include <cstdint>
#include <filesystem>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/content/chain/content_set.h"
#include "kq/content/chain/file_pin.h"
#include "kq/content/equipment/equipment_definitions.h"
#include "kq/json/codec.h"

namespace kq::content::equipment {

inline constexpr std::string_view kEraSchema = "velquor.v4.equipment-era/1";

struct Era {
  std::string schema;
  FilePin predecessor;
  FilePin equipment;
};

// The era step the dispatcher selects for "velquor.v4.equipment-era/1".
Result<ContentSet> check_catalogue_changes(const std::filesystem::path& path, Bytes bytes,
                                           std::uint8_t depth, bool full_load);

// Checks the era's own files (definitions and every item's payloads) and builds its catalogue.
Result<EquipmentCatalogue> check_equipment_era(std::filesystem::path pack_root, const Era& era,
                                               ByteView bytes);

}  // namespace kq::content::equipment

template <>
struct kq::json::Fields<kq::content::equipment::Era> {
  using T = kq::content::equipment::Era;
  static constexpr std::string_view name = "Era";
  static constexpr auto list = FieldList{field("schema", &T::schema),
                                          field("predecessor", &T::predecessor),
                                          field("equipment", &T::equipment)};
};
