/*
 * Builds the hunt era as JSON text and lays it above a pack's current root. add_hunt_era pins the
 * old root as predecessor, copies members of the workday scene as text, splices in models and
 * placements, and stores each file before the document that pins it, because a pin is made from
 * the stored file. push_root comes last and makes the era the root. The JSON is spliced as
 * strings, so the helpers depend on the compact spelling of their input.
 */
#include "tools/content-pack/hunt_pack.h"

#include <tuple>

#include "kq/json/value.h"
#include "tools/content-pack/melee_pack.h"

namespace kq::content_pack {

namespace {

// Changes the first match alone and returns the text as it was when `from` does not occur, so a
// pattern must fit the compact JSON to the letter to have an effect.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The compact text of the member `name` of the document `text`.
std::string member_text(const std::string& text, std::string_view name) {
  // Stays empty when the text does not parse or has no such member.
  std::string out;
  const auto value = json::parse_value(text);
  if (!value) return out;
  if (const json::Value* member = value->find(name)) json::append_value(out, *member);
  return out;
}

// The village placements the hunt scene adds after the workday's: the notice board where the
// compiled-in notice catalogue has it, the two ground tiles that the recovery scene completes
// ("joined:fitted_ground_81" and "_82", each with a model of its own), then cottages, up to
// this many in all (with the resupply era's eight, the 151 a depot stands on).
constexpr std::size_t kScenePlacements = 143;

// `position` and `yaw` go in unquoted, so they must be JSON number text, `position` as three
// numbers with commas between. `id` and `asset` are not escaped.
std::string placement(const std::string& id, const std::string& asset, const std::string& position,
                      const std::string& yaw) {
  return "{\"id\":\"" + id + "\",\"asset\":\"" + asset + "\",\"position\":[" + position + "],\"yaw\":" + yaw +
         ",\"scale\":[1,1,1]}";
}

}  // namespace

// The spawn windows sit at the two ends of the day, 0 to 108000 and 388800 to 518400, the last
// value being `day_ticks` itself. The spawn point, 87500 east and 41000 north, lies inside both
// bounds.
std::string hunt_definitions() {
  return "{\"schema\":\"velquor.v4.hunt-definitions/1\",\"qualification_only\":true,"
         "\"encounter\":\"qualification.cloverhollow.meadow_hare\","
         "\"label\":\"Meadow hare (test encounter)\",\"species\":\"animal.hare\",\"unit\":6,"
         "\"item_definition\":5,\"item_semantic_id\":\"ingredient.hare\",\"hit_points\":132,"
         "\"armor\":0,\"damage_response_percent\":[100,100,100],\"retaliates\":false,"
         "\"reward_quantity\":1,\"reward_numerator\":1,\"reward_denominator\":8,"
         "\"respawn_delay_ticks\":7200,\"day_ticks\":518400,"
         "\"spawn_windows\":[[0,108000],[388800,518400]],\"spawn\":[87500,41000,42000],"
         "\"bounds_east\":[82000,93000],\"bounds_north\":[33000,45000],"
         "\"body\":[250,300,200,150,100],"
         "\"flee\":{\"threat_radius_mm\":4000,\"safe_radius_mm\":12000,\"reaction_ticks\":6,"
         "\"leg_ticks\":40,\"legs_per_burst\":2,\"rest_ticks\":30,\"speed_mm_s\":4000,"
         "\"zigzag_angle_millidegrees\":30000},"
         "\"collection\":{\"horizontal_radius_mm\":1500,\"maximum_foot_height_difference_mm\":600,"
         "\"obstruction_anchor_height_mm\":300}}\n";
}

std::string hunt_physical(const std::string& solids) {
  std::string text = smallest_physical();
  text = replaced(text, "\"east\":[-5000,5000]", "\"east\":[-5000,95000]");
  text = replaced(text, "\"north\":[-5000,5000]", "\"north\":[-5000,50000]");
  text = replaced(text, "\"solids\":[]", "\"solids\":[" + solids + "]");
  // Finds the end of the floors array by the `solids` key right behind it, and needs a floor there
  // already, since the new one starts with a comma. At 41000 north the added triangle spans 84125
  // to 90875 east, so the hare's spawn at 87500 lies on it, at the same height of 42000.
  return replaced(text, "]]],\"solids\"",
                  "]],[[80000,30000,42000],[95000,30000,42000],[87500,50000,42000]]],\"solids\"");
}

void add_hunt_era(Pack& pack, const std::string& era_path, const std::string& solids) {
  const std::string predecessor = pin_json(*find_file(pack, pack.root));
  // The hunt scene keeps the workday scene's body, motion, assets and placements.
  const std::string& workday = find_file(pack, "workday-presentation.json")->bytes;
  ManifestParts parts;
  parts.schema = "\"velquor.v4.hunt-presentation/1\"";
  parts.scene = "\"hunt\"";
  parts.physical = pin_json(put_file(pack, "hunt/physical.json", hunt_physical(solids)));
  // The copied pins hold unchanged because the hunt presentation is stored in the same directory
  // as the workday one, and pin paths are relative to the pinning document.
  for (auto [member, name] : {std::pair{&parts.body, "body"}, {&parts.motion, "motion"}, {&parts.fit, "fit"},
                              {&parts.joints, "joints"}, {&parts.clips, "clips"},
                              {&parts.body_vertex_limit, "body_vertex_limit"}, {&parts.assets, "assets"},
                              {&parts.placements, "placements"}}) {
    *member = member_text(workday, name);
  }
  // Takes off the closing brace so that entries can be appended; it is put back after the loop. A
  // lone "{" has length 1 and means no asset came before, so the first entry then gets no comma.
  std::string assets = parts.assets.substr(0, parts.assets.size() - 1);
  for (auto [name, path, seed, size] : {std::tuple{"notice_board", "hunt/notice_board.bin", 4261u, 2048u},
                                        {"cottage", "hunt/cottage.bin", 4262u, 1024u},
                                        {"fitted_ground_81", "hunt/fitted_ground_81.glb", 81u, 512u},
                                        {"fitted_ground_82", "hunt/fitted_ground_82.glb", 82u, 512u}}) {
    assets += (assets.size() > 1 ? ",\"" : "\"") + std::string(name) + "\":" + pin_json(put_file(pack, path, model_bytes(seed, size)));
  }
  parts.assets = assets + "}";
  const std::size_t kept = json::parse_value(parts.placements)->as_array()->size();
  std::string placements = parts.placements.substr(0, parts.placements.size() - 1);
  placements += (kept ? "," : "") + placement(kNoticeBoardId, "notice_board", "-11,42,-13", "2.0455258");
  for (int tile = 81; tile <= 82; ++tile) {
    const std::string name = "fitted_ground_" + std::to_string(tile);
    placements += "," + placement("joined:" + name, name, "-3,42," + std::to_string(tile - 60), "0");
  }
  // Starts behind the kept placements and the three just added. With 10 kept, `i` runs from 13 to
  // 142 and gives 130 cottages, 143 placements in all; with 140 or more kept, no cottage is added.
  // Cottages stand in lines of 50: `i` = 57 gives -8 and -3 as first and last coordinate.
  for (std::size_t i = kept + 3; i < kScenePlacements; ++i) {
    placements += "," + placement("cloverhollow.cottage." + std::to_string(i), "cottage",
                                  std::to_string(-15 + static_cast<int>(i % 50)) + ",40," +
                                      std::to_string(-2 - static_cast<int>(i / 50)),
                                  "0");
  }
  parts.placements = placements + "]";
  const std::string presentation = pin_json(put_file(pack, "hunt-presentation.json", manifest_text(parts)));
  const std::string definitions = pin_json(put_file(pack, "hunt/definitions.json", hunt_definitions()));
  std::string out = "{\"schema\":\"velquor.v4.hunt-era/1\",\"predecessor\":" + predecessor +
                    ",\"presentation\":" + presentation + ",\"definitions\":" + definitions;
  // The seeds 80, 81 and 82 follow the order of the names, so reordering the list changes the file
  // bytes and the era's pins.
  std::uint32_t seed = 80;
  for (const char* name : {"hare_model", "hare_motion", "meat_model"}) {
    out += ",\"" + std::string(name) + "\":" +
           pin_json(put_file(pack, "hunt/" + std::string(name) + ".bin", model_bytes(seed++, 320)));
  }
  push_root(pack, era_path, out + ",\"qualification_only\":true,\"native_adoption\":false,\"seed\":11}\n");
}

Pack reference_hunt_pack(const std::string& solids) {
  Pack pack = reference_melee_pack();
  add_hunt_era(pack, "hunt-era.json", solids);
  return pack;
}

}  // namespace kq::content_pack
