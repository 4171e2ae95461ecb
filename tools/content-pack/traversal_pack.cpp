#include "tools/content-pack/traversal_pack.h"

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/json/value.h"

namespace kq::content_pack {

namespace {

constexpr std::size_t kFloors = 17910;
constexpr std::size_t kSolids = 84529;

std::string digest_hex(std::string_view bytes) { return hex_lower(sha256_digest(as_bytes(bytes))); }

json::Value* find_member(json::Value& object, std::string_view key) {
  for (auto& [name, member] : *object.as_object()) {
    if (name == key) return &member;
  }
  return nullptr;
}

void replace_first(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  const auto at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
}

}  // namespace

TraversalDigests add_traversal_era(Pack& pack, const TraversalParts& parts) {
  const PackFile& predecessor = *find_file(pack, pack.root);
  const std::string predecessor_pin = pin_json(predecessor);
  const std::string predecessor_digest = digest_hex(predecessor.bytes);
  std::string presentation = find_file(pack, "expedition-presentation.json")->bytes;
  const std::string expedition_physical_pin = [&] {
    auto value = json::parse_value(presentation, {.sorted_keys = false});
    return json::write_value(*value->find("physical"));
  }();
  const std::string expedition_physical_path = *json::parse_value(expedition_physical_pin)->find("path")->as_text();
  const std::string expedition_physical = find_file(pack, expedition_physical_path)->bytes;

  // The expedition's rows, its last ones withdrawn.
  auto physical = *json::parse_value(expedition_physical, {.sorted_keys = false});
  json::Array& floors = *find_member(physical, "floors")->as_array();
  json::Array& solids = *find_member(physical, "solids")->as_array();
  const std::size_t floor_count = floors.size();
  const std::size_t solid_count = solids.size();
  floors.resize(kFloors);
  solids.resize(kSolids);
  if (parts.move_kept_solid) {
    json::Value& east = (*(*solids[2000].as_array())[0].as_array())[0];
    east = east.as_u64() ? json::Value(*east.as_u64() + 1) : json::Value(*east.as_i64() + 1);
  }
  const std::string physical_pin = pin_json(put_file(pack, "traversal/physical.json", json::write_value(physical) + "\n"));

  replace_first(presentation, expedition_physical_pin, physical_pin);
  replace_first(presentation, parts.presentation_from, parts.presentation_to);
  if (!parts.doors_from.empty()) {
    auto value = json::parse_value(presentation, {.sorted_keys = false});
    const std::string doors_pin = json::write_value(*value->find("doors"));
    const std::string doors_path = *json::parse_value(doors_pin)->find("path")->as_text();
    std::string doors = find_file(pack, doors_path)->bytes;
    replace_first(doors, parts.doors_from, parts.doors_to);
    replace_first(presentation, doors_pin, pin_json(put_file(pack, "traversal/doors.json", doors)));
  }
  if (!parts.presentation_extra.empty()) {
    const auto end = presentation.rfind('}');
    presentation.insert(end, parts.presentation_extra);
  }
  const PackFile presentation_file = put_file(pack, "traversal-presentation.json", presentation);

  const std::string selection =
      "{\"schema\":\"velquor.v4.traversal-selection/1\",\"story\":\"first branch\","
      "\"predecessor_physical_sha256\":\"" + digest_hex(expedition_physical) +
      "\",\"withdrawn\":{\"floors\":[[" + std::to_string(kFloors) + "," + std::to_string(floor_count - 1) +
      "]],\"solids\":[[" + std::to_string(kSolids) + "," + std::to_string(solid_count - 1) +
      "]]},\"kept_solid\":[],\"appended\":{\"floors\":0,\"solids\":0},\"totals\":{\"floors\":" +
      std::to_string(kFloors) + ",\"solids\":" + std::to_string(kSolids) +
      "},\"sources\":[],\"provenance\":[],\"art_adopted\":false}\n";
  const PackFile selection_file = put_file(pack, "traversal/selection.json", selection);

  TraversalDigests digests{.era = {},
                           .predecessor = predecessor_digest,
                           .presentation = digest_hex(presentation_file.bytes),
                           .selection = digest_hex(selection_file.bytes),
                           .physical = digest_hex(find_file(pack, "traversal/physical.json")->bytes)};
  std::string era = "{\"schema\":\"velquor.v4.traversal-era/1\",\"predecessor\":" + predecessor_pin +
                    ",\"presentation\":" + pin_json(presentation_file) + ",\"selection\":" +
                    pin_json(selection_file) + "}\n";
  digests.era = digest_hex(era);
  push_root(pack, parts.era_path, std::move(era));
  return digests;
}

}  // namespace kq::content_pack
