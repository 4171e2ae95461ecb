#include "tools/content-pack/expedition_pack.h"

#include "kq/json/value.h"
#include "kq/json/writer.h"
#include "tools/content-pack/art_pack.h"
#include "tools/content-pack/pack_json.h"
#include "tools/content-pack/recovery_pack.h"

namespace kq::content_pack {

namespace {

constexpr std::size_t kPlacements = 2075;
constexpr std::size_t kAssets = 209;
constexpr std::size_t kFloors = 18178;
constexpr std::size_t kSolids = 84887;

// The source contract: a private file whose bytes the era only verifies. The progress copy
// compiled into the program names its digest.
constexpr const char* kSourceContract =
    "{\"schema\":\"velquor.v4.expedition-source-contract/1\",\"scene\":\"cloverhollow_east\","
    "\"milestone\":\"feature:briarwatch.last_green_milestone\"}\n";
constexpr const char* kSelection = "{\"schema\":\"velquor.v4.expedition-selection/1\",\"rows\":[]}\n";
// The definitions' producer names the source it was made from.
constexpr const char* kProducerSource = "velquor expedition definitions producer/1";

std::string text_of(const json::Value& value) { return json::write_value(value); }

// `count` small triangles in rows east of `east`, each inside one 2 m cell, at height `up`.
void append_triangles(std::string& out, std::size_t count, std::int32_t east, std::int32_t up, bool first) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t e = east + static_cast<std::int32_t>(i % 400) * 2000;
    const std::int32_t n = -4000 + static_cast<std::int32_t>(i / 400 % 16) * 2000;
    const std::int32_t u = up + static_cast<std::int32_t>(i / 6400) * 10;
    if (!(first && i == 0)) out += ',';
    out += "[[" + std::to_string(e) + ',' + std::to_string(n) + ',' + std::to_string(u) + "],[" +
           std::to_string(e + 900) + ',' + std::to_string(n) + ',' + std::to_string(u) + "],[" +
           std::to_string(e) + ',' + std::to_string(n + 900) + ',' + std::to_string(u) + "]]";
  }
}

// A triangle list: the given rows, then `added` new ones.
std::string triangle_list(const json::Value* rows, std::size_t added, std::int32_t east, std::int32_t up) {
  std::string out = "[";
  bool first = true;
  if (rows != nullptr && rows->as_array() != nullptr) {
    for (const json::Value& row : *rows->as_array()) {
      if (!first) out += ',';
      first = false;
      out += text_of(row);
    }
  }
  append_triangles(out, added, east, up, first);
  return out + "]";
}

// A physical document written from `physical` with its rows replaced by the given texts.
std::string physical_text(json::Value physical, const std::string& floors, const std::string& solids) {
  set_member(physical, "floors", json::Value("@floors@"));
  set_member(physical, "solids", json::Value("@solids@"));
  std::string text = text_of(physical);
  text.replace(text.find("\"@floors@\""), 10, floors);
  text.replace(text.find("\"@solids@\""), 10, solids);
  return text + "\n";
}

std::string placement_text(std::string_view id, std::string_view asset, double x, double y, double z,
                           std::string_view yaw, bool render_faces) {
  std::string out = "{\"id\":";
  json::append_string(out, id);
  out += ",\"asset\":";
  json::append_string(out, asset);
  out += ",\"position\":[" + json::write_value(json::Value(x)) + "," + json::write_value(json::Value(y)) + "," +
         json::write_value(json::Value(z)) + "],\"yaw\":" + std::string(yaw) + ",\"scale\":[1,1,1]";
  if (render_faces) out += ",\"render_faces\":[{\"node\":0,\"mesh\":0,\"primitive\":0,\"ranges\":[[0,11]]}]";
  return out + "}";
}

std::string path_of(const json::Value& pin) {
  const json::Value* path = pin.find("path");
  return path != nullptr && path->as_text() != nullptr ? *path->as_text() : std::string();
}

}  // namespace

NoticeSceneDigests notice_scene_digests(const Pack& pack, const SceneFiles& scene) {
  const json::Value presentation = parse_in_order(find_file(pack, scene.presentation)->bytes);
  const json::Value* physical = presentation.find("physical");
  const json::Value* board = presentation.find("assets")->find("notice_board");
  const auto sha = [](const json::Value* pin) {
    const json::Value* text = pin == nullptr ? nullptr : pin->find("sha256");
    return text != nullptr && text->as_text() != nullptr ? *text->as_text() : std::string();
  };
  return {sha256_hex(find_file(pack, scene.era)->bytes), sha(physical), sha(board)};
}

std::string expedition_tableware() { return model_bytes(4300, 1536); }

std::string expedition_definitions() {
  return "{\"schema\":\"velquor.v4.expedition-definitions/1\",\"producer_sha256\":\"" + sha256_hex(kProducerSource) +
         "\",\"actor\":9,\"scope\":\"labelled_day_duty_only\",\"guard\":{"
         "\"logical_foot_enu_mm\":[99000,13000,42000],"
         "\"phase\":{\"id\":\"day\",\"from_tick\":151200,\"to_tick\":388800,\"day_ticks\":518400,"
         "\"interval\":\"half_open\"},"
         "\"body_envelope\":{\"kind\":\"world_aligned_square_prism\",\"half_width_mm\":280,\"height_mm\":2000,"
         "\"scope\":\"gate_warden\"},"
         "\"approach\":{\"foot_enu_mm\":[101500,13000,42000],\"radius_mm\":150,\"foot_height_tolerance_mm\":25,"
         "\"conservative_body_plus_approach_radius_mm\":550},"
         "\"interaction\":{\"target_enu_mm\":[99000,13000,43400],\"eye_above_foot_mm\":1800,"
         "\"maximum_eye_target_distance_mm\":2900,\"minimum_horizontal_facing_dot\":0.5,"
         "\"face_toward_enu\":[-1,0,0],\"line_of_sight\":\"eye_to_target_unblocked\","
         "\"availability\":\"day_phase_only\",\"dialogue_id\":\"dialogue.cloverhollow_day_gate_warden\","
         "\"entry_priority\":[\"late_caravans.past_the_hedge -> back_out\","
         "\"late_caravans.east_road_notice -> warning\",\"otherwise -> greet\"]}},"
         "\"arrival\":{\"feature\":\"feature:briarwatch.last_green_milestone\","
         "\"center_foot_enu_mm\":[960000,21000,46000],\"horizontal_radius_mm\":2000,"
         "\"horizontal_boundary\":\"inclusive:squared distance of authoritative unit foot center <=4000000\","
         "\"vertical_foot_interval_mm\":[45650,46350],"
         "\"vertical_boundary\":\"inclusive;authoritative supported foot,not head,mesh origin,marker top "
         "orarbitrary airborne height\","
         "\"approach_foot_enu_mm\":[958500,21000,46000],"
         "\"phase\":{\"from_tick\":151200,\"to_tick\":388800,\"day_ticks\":518400,"
         "\"interval\":\"151200 <= tick%518400 <388800\"},"
         "\"requires_key\":\"late_caravans.east_road_notice\",\"grants_key\":\"late_caravans.past_the_hedge\","
         "\"reward\":{},\"next_lead\":\"caravan_manifest\",\"scope\":\"east_road\"},"
         "\"route\":{\"via\":[\"charter_road\",\"stone_bridge_bypass\"]}}\n";
}

std::string expedition_dialogue() {
  return "{\"schema\":\"velquor.v4.expedition-dialogue/1\",\"actor\":9,"
         "\"id\":\"dialogue.cloverhollow_day_gate_warden\",\"name\":\"Oren Easthedge\",\"nodes\":["
         "{\"id\":\"greet\",\"line\":\"Good day. The East Gate is open while the sun is up.\","
         "\"choices\":[{\"id\":\"road\",\"label\":\"What lies down the road?\",\"next\":\"road\"},"
         "{\"id\":\"bye\",\"label\":\"Farewell.\"}]},"
         "{\"id\":\"road\",\"line\":\"The charter road runs east past the hedge to the Last Green milestone.\","
         "\"choices\":[{\"id\":\"back\",\"label\":\"Something else.\",\"next\":\"greet\"},"
         "{\"id\":\"bye\",\"label\":\"Thank you.\"}]},"
         "{\"id\":\"warning\",\"line\":\"So you read the notice. Keep to the road and be back before dusk.\","
         "\"choices\":[{\"id\":\"road\",\"label\":\"Which way?\",\"next\":\"road\"},"
         "{\"id\":\"bye\",\"label\":\"I will.\"}]},"
         "{\"id\":\"back_out\",\"line\":\"Back from the Last Green already? Briarwatch will want to hear of it.\","
         "\"choices\":[{\"id\":\"bye\",\"label\":\"Farewell.\"}]}]}\n";
}

std::string expedition_appearance(Pack& pack) {
  std::string modules = "[";
  for (int k = 0; k < 11; ++k) {
    const PackFile& module =
        put_file(pack, "expedition/oren/module-" + std::to_string(k) + ".bin", model_bytes(5000 + k, 256));
    modules += (k ? "," : "") + pin_json(module);
  }
  const PackFile& motion = put_file(pack, "expedition/oren/motion.bin", model_bytes(5100, 512));
  return "{\"schema\":\"velquor.v4.expedition-appearance/1\",\"actor\":9,\"fit\":\"male_adult_thin\","
         "\"joints\":54,\"modules\":" + modules + "],\"motion\":" + pin_json(motion) +
         ",\"pose\":\"TwoHandIdle\",\"pose_time_ms\":800,"
         "\"render_origin_eus_m\":[99.0,41.99695444169133,-13.0],\"yaw_millidegrees\":90000}\n";
}

ExpeditionDigests add_expedition_era(Pack& pack, const SceneFiles& scene, ExpeditionParts parts) {
  const json::Value before = parse_in_order(find_file(pack, scene.presentation)->bytes);
  json::Value physical = parse_in_order(find_file(pack, path_of(*before.find("physical")))->bytes);

  // The scene reaches east to the milestone; its rows are the predecessor's and then the added.
  json::Value domain = *physical.find("domain");
  json::Value east = *domain.find("east");
  (*east.as_array())[1] = json::Value(968000);
  set_member(domain, "east", std::move(east));
  set_member(physical, "domain", std::move(domain));
  const json::Value* floors = physical.find("floors");
  const json::Value* solids = physical.find("solids");
  const std::size_t floor_count = floors->as_array()->size();
  const std::size_t solid_count = solids->as_array()->size();
  const std::string floor_text = triangle_list(floors, kFloors - floor_count, 110000, 0);
  const std::string solid_text = triangle_list(solids, kSolids - solid_count, 110000, 200);
  json::Value physical_pin = pin_in_order(put_file(pack, "expedition/physical.json", physical_text(physical, floor_text, solid_text)));

  json::Value presentation = before;
  json::Value assets = *before.find("assets");
  // The inn's tables, dressed with their tableware, stand at the scene's end: one asset for each
  // table, named as its placement, all showing the one tableware model.
  const json::Value tables = parse_in_order("[" + reference_table_placements() + "]");
  const std::size_t table_count = tables.as_array()->size();
  const std::size_t added_assets = kAssets - assets.as_object()->size() - table_count;
  std::string placements = "[";
  for (const json::Value& kept : *before.find("placements")->as_array()) placements += text_of(kept) + ",";
  for (std::size_t i = 0; i < added_assets; ++i) {
    const std::string name = "east_road." + std::to_string(i);
    set_member(assets, name, pin_in_order(put_file(pack, "expedition/models/" + std::to_string(i) + ".bin",
                                   model_bytes(6000 + static_cast<std::uint32_t>(i), 128))));
  }
  const json::Value tableware = pin_in_order(put_file(pack, "expedition/tables/tableware.bin", expedition_tableware()));
  const std::size_t kept = before.find("placements")->as_array()->size();
  for (std::size_t i = kept; i < kPlacements - table_count; ++i) {
    const std::size_t k = i - kept;
    placements += (i > kept ? "," : "") +
                  placement_text("east_road.object." + std::to_string(k), "east_road." + std::to_string(k % added_assets),
                                 110.0 + static_cast<double>(k % 850), 46.0, -1.0 * static_cast<double>(k / 850), "0",
                                 true);
  }
  for (const json::Value& table : *tables.as_array()) {
    const std::string id = *table.find("id")->as_text();
    const json::Array& at = *table.find("position")->as_array();
    const auto number = [](const json::Value& v) {
      if (v.as_f64()) return *v.as_f64();
      return v.as_i64() ? static_cast<double>(*v.as_i64()) : v.as_u64() ? static_cast<double>(*v.as_u64()) : 0.0;
    };
    set_member(assets, id, tableware);
    placements += "," + placement_text(id, id, number(at[0]), number(at[1]), number(at[2]),
                                       json::write_value(*table.find("yaw")), true);
  }
  placements += "]";
  set_member(presentation, "schema", json::Value("velquor.v4.expedition-presentation/1"));
  set_member(presentation, "physical", std::move(physical_pin));
  set_member(presentation, "assets", std::move(assets));
  set_member(presentation, "placements", parse_in_order(placements));
  put_file(pack, "expedition-presentation.json", text_of(presentation) + "\n");

  const std::string appearance_text = parts.appearance.empty() ? expedition_appearance(pack) : parts.appearance;
  // Beside the era, like every document that pins files: the era and a package's public closure
  // then resolve its module pins from the same folder.
  put_file(pack, "expedition-appearance.json", appearance_text);
  put_file(pack, "expedition/dialogue.json", parts.dialogue.empty() ? expedition_dialogue() : parts.dialogue);
  put_file(pack, "expedition/definitions.json", parts.definitions.empty() ? expedition_definitions() : parts.definitions);
  put_file(pack, "expedition/source-contract.json", kSourceContract);
  put_file(pack, "expedition/selection.json", kSelection);

  const ExpeditionDigests digests = write_expedition_era(pack, scene, parts.era_path);
  pack.root = parts.era_path;
  return digests;
}

ExpeditionDigests write_expedition_era(Pack& pack, const SceneFiles& scene, const std::string& era_path) {
  const auto file = [&](std::string_view path) -> const PackFile& { return *find_file(pack, path); };
  const PackFile& predecessor = file(scene.era);
  const PackFile& presentation = file("expedition-presentation.json");
  const PackFile& definitions = file("expedition/definitions.json");
  const PackFile& appearance = file("expedition-appearance.json");
  const PackFile& dialogue = file("expedition/dialogue.json");
  const PackFile& source_contract = file("expedition/source-contract.json");
  const PackFile& selection = file("expedition/selection.json");
  ExpeditionDigests digests{.era = {},
                            .predecessor = sha256_hex(predecessor.bytes),
                            .presentation = sha256_hex(presentation.bytes),
                            .definitions = sha256_hex(definitions.bytes),
                            .appearance = sha256_hex(appearance.bytes),
                            .dialogue = sha256_hex(dialogue.bytes),
                            .source_contract = sha256_hex(source_contract.bytes),
                            .selection = sha256_hex(selection.bytes),
                            .producer = sha256_hex(kProducerSource)};
  std::string era = "{\"schema\":\"velquor.v4.expedition-era/1\",\"predecessor\":" + pin_json(predecessor) +
                    ",\"presentation\":" + pin_json(presentation) + ",\"definitions\":" + pin_json(definitions) +
                    ",\"appearance\":" + pin_json(appearance) + ",\"dialogue\":" + pin_json(dialogue) +
                    ",\"source_contract\":" + pin_json(source_contract) + ",\"selection\":" + pin_json(selection) +
                    "}\n";
  digests.era = sha256_hex(era);
  bool replaced = false;
  for (auto& f : pack.files) {
    if (f.path == era_path) {
      f.bytes = era;
      replaced = true;
    }
  }
  if (!replaced) pack.files.push_back({era_path, std::move(era)});
  return digests;
}

ReferenceExpedition reference_expedition() {
  ReferenceExpedition out{reference_recovery_scene_pack(), {"recovery-scene.json", "recovery-presentation.json"}, {}, {}};
  out.digests = add_expedition_era(out.pack, out.scene);
  out.notice = notice_scene_digests(out.pack, out.scene);
  return out;
}

Pack reference_expedition_pack() { return reference_expedition().pack; }

namespace {

// The text with each member written `"key": ""` given its value.
std::string with_members(std::string_view template_text,
                         std::initializer_list<std::pair<std::string_view, const std::string*>> members) {
  std::string text(template_text);
  for (auto [key, value] : members) {
    const std::string empty = "\"" + std::string(key) + "\": \"\"";
    const auto at = text.find(empty);
    if (at != std::string::npos) text.insert(at + empty.size() - 1, *value);
  }
  return text;
}

}  // namespace

std::string notice_catalogue_for(std::string_view template_text, const NoticeSceneDigests& notice) {
  return with_members(template_text,
                      {{"scene_sha256", &notice.scene}, {"physical_sha256", &notice.physical}, {"model_sha256", &notice.model}});
}

std::string last_green_copy_for(std::string_view template_text, const ExpeditionDigests& digests) {
  return with_members(template_text, {{"source_contract_sha256", &digests.source_contract}});
}

std::string reference_pins_header(const ReferenceExpedition& reference) {
  const ExpeditionDigests& d = reference.digests;
  std::string out =
      "// Generated by reference-documents from the reference expedition the pack builder writes; do not edit.\n"
      "#pragma once\n\n#include <string_view>\n\nnamespace kq::content::reference {\n\n";
  for (auto [name, value] : {std::pair{"kExpeditionEra", &d.era}, {"kExpeditionPresentation", &d.presentation},
                             {"kExpeditionDefinitions", &d.definitions}, {"kExpeditionAppearance", &d.appearance},
                             {"kExpeditionDialogue", &d.dialogue}, {"kExpeditionSourceContract", &d.source_contract},
                             {"kExpeditionSelection", &d.selection}, {"kExpeditionProducer", &d.producer},
                             {"kNoticeScene", &reference.notice.scene}, {"kNoticePhysical", &reference.notice.physical},
                             {"kNoticeModel", &reference.notice.model}}) {
    out += "inline constexpr std::string_view " + std::string(name) + " = \"" + *value + "\";\n";
  }
  return out + "\n}  // namespace kq::content::reference\n";
}

}  // namespace kq::content_pack
