#include "tools/content-pack/recovery_pack.h"

#include <set>
#include <vector>

#include "kq/json/value.h"
#include "tools/content-pack/depot_pack.h"
#include "tools/content-pack/pack_json.h"
#include "tools/content-pack/recovery_cohort_document.h"
#include "tools/content-pack/recovery_terms_document.h"
#include "tools/content-pack/resupply_scene_pack.h"

namespace kq::content_pack {

namespace {

constexpr std::size_t kGroundFloors = 106;
constexpr std::size_t kCheckedSolid = 1500;

// `count` source triangle numbers spread evenly from `low` to `high`.
std::string spread(int count, int low, int high) {
  std::set<int> numbers;
  for (int i = 0; i < count; ++i) numbers.insert(low + (i * (high - low)) / (count - 1));
  std::string out = "[";
  for (int n : numbers) {
    if (out.size() > 1) out += ',';
    out += std::to_string(n);
  }
  return out + "]";
}

// The completion's floors: two rows of small triangles west of the depot's ground tiles, between
// east -6000 and 0, north 0 and 32000, up 42000 and 42384.
std::string ground_floors() {
  std::string out = "[";
  for (int i = 0; i < static_cast<int>(kGroundFloors); ++i) {
    const int e = -6000 + (i % 53) * 110;
    const int n = 1000 + (i / 53) * 15000 + (i % 7) * 1000;
    const int u = 42000 + (i * 29) % 385;
    const int top = std::min(u + 1, 42384);
    if (i) out += ',';
    out += "[[" + std::to_string(e) + "," + std::to_string(n) + "," + std::to_string(u) +
           "],[" + std::to_string(e + 100) + "," + std::to_string(n) + "," + std::to_string(u) + "],[" +
           std::to_string(e) + "," + std::to_string(n + 900) + "," + std::to_string(top) + "]]";
  }
  return out + "]";
}

// The digest of the model that the placement `id` of `presentation` shows.
std::string tile_model(const json::Value& presentation, const std::string& id) {
  for (const json::Value& placement : *presentation.find("placements")->as_array()) {
    const json::Value* pid = placement.find("id");
    if (pid == nullptr || pid->as_text() == nullptr || *pid->as_text() != id) continue;
    const json::Value* pin = presentation.find("assets")->find(*placement.find("asset")->as_text());
    return pin == nullptr ? std::string() : *pin->find("sha256")->as_text();
  }
  return {};
}

std::string embedded(const unsigned char* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace

std::string recovery_terms_text() { return embedded(kRecoveryTermsDocument, sizeof kRecoveryTermsDocument); }
std::string recovery_cohort_text() { return embedded(kRecoveryCohortDocument, sizeof kRecoveryCohortDocument); }

void add_recovery_era(Pack& pack, const std::string& era_path) {
  const std::string predecessor = pin_json(*find_file(pack, pack.root));
  const std::string terms = pin_json(put_file(pack, "recovery/terms.json", recovery_terms_text()));
  const std::string cohort = pin_json(put_file(pack, "recovery/cohort.json", recovery_cohort_text()));
  push_root(pack, era_path,
            "{\"schema\":\"velquor.v4.player-recovery-era/1\",\"predecessor\":" + predecessor + ",\"terms\":" + terms +
                ",\"cohort\":" + cohort + "}\n");
}

std::string recovery_ground_for(const Pack& pack, const std::string& depot_presentation) {
  const json::Value presentation = parse(pack, depot_presentation);
  const std::string physical = *presentation.find("physical")->find("sha256")->as_text();
  return "{\"schema\":\"velquor.v4.recovery-ground-completion/1\",\"source_physical_sha256\":\"" + physical +
         "\",\"tiles\":[{\"placement_id\":\"joined:fitted_ground_81\",\"model_sha256\":\"" +
         tile_model(presentation, "joined:fitted_ground_81") + "\",\"source_triangles\":" + spread(48, 10, 127) +
         "},{\"placement_id\":\"joined:fitted_ground_82\",\"model_sha256\":\"" +
         tile_model(presentation, "joined:fitted_ground_82") + "\",\"source_triangles\":" + spread(58, 10, 132) +
         "}],\"floors\":" + ground_floors() + "}\r\n";
}

std::string recovery_ground_solid_for(const Pack& pack, const std::string& depot_presentation) {
  const json::Value physical = pinned_physical(pack, depot_presentation, parse(pack, depot_presentation));
  const json::Array& solids = *physical.find("solids")->as_array();
  return solids.size() > kCheckedSolid ? json::write_value(solids[kCheckedSolid]) + "\n" : std::string();
}

void add_recovery_scene(Pack& pack, const std::string& depot_presentation, const std::string& era_path,
                        std::string ground) {
  if (ground.empty()) ground = recovery_ground_for(pack, depot_presentation);
  const std::string predecessor = pin_json(*find_file(pack, pack.root));

  // The depot scene's physical world with the completion's floors after its own.
  json::Value presentation = parse(pack, depot_presentation);
  json::Value physical = pinned_physical(pack, depot_presentation, presentation);
  const json::Value completion = json::parse_value(ground).value_or(json::Value());
  if (const json::Value* floors = completion.find("floors"); floors != nullptr && floors->as_array() != nullptr) {
    for (const json::Value& t : *floors->as_array()) member(physical, "floors").as_array()->push_back(t);
  }
  const json::Value physical_pin =
      put_beside(pack, depot_presentation, "recovery-scene/physical.json", json::write_value(physical) + "\n");

  presentation.set("schema", "velquor.v4.recovery-presentation/1");
  presentation.set("physical", physical_pin);
  const std::string scene = beside(depot_presentation, "recovery-presentation.json");
  const std::string presentation_pin = pin_json(put_file(pack, scene, json::write_value(presentation) + "\n"));
  const std::string ground_pin = pin_json(put_file(pack, "recovery/ground.json", std::move(ground)));
  push_root(pack, era_path,
            "{\"schema\":\"velquor.v4.recovery-scene/1\",\"predecessor\":" + predecessor +
                ",\"presentation\":" + presentation_pin + ",\"ground\":" + ground_pin + "}\n");
}

Pack reference_depot_pack() {
  Pack pack = reference_resupply_scene_pack();
  add_depot_era(pack);
  return pack;
}

Pack reference_recovery_scene_pack() {
  Pack pack = reference_depot_pack();
  add_recovery_era(pack);
  add_recovery_scene(pack);
  return pack;
}

}  // namespace kq::content_pack
