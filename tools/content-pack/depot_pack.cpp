/*
 * Builds the depot step of a content pack: the floor and solid triangles, the additions document
 * that lists them with three pinned models, and the era that joins them to an existing resupply
 * scene. Geometry and model bytes come from fixed formulas and seeds, so repeated runs give the
 * same bytes and digests. add_depot_era reads the merged triangles back out of the additions text,
 * which keeps the physical world and that document in step. depot_base_pack separately stacks the
 * chain below, in an order where each step reads or pins what earlier steps wrote.
 */
#include "tools/content-pack/depot_pack.h"

#include <array>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/json/value.h"
#include "tools/content-pack/depot_terms_document.h"
#include "tools/content-pack/pack_json.h"
#include "tools/content-pack/resupply_pack.h"
#include "tools/content-pack/resupply_scene_pack.h"

namespace kq::content_pack {

namespace {

using Point = std::array<int, 3>;
using Triangle = std::array<Point, 3>;

// Both totals include the fixed first and last triangles, so the loops below fill indices 1 to
// total - 2: 14 generated floors and 2108 generated solids. Raising kSolids keeps the contact
// faces at their indices; lowering it to 2102 or less would put them out of range.
constexpr std::size_t kFloors = 16;
constexpr std::size_t kSolids = 2110;

// Writes the corners in stored order as whole numbers without spaces, for example
// [[0,0,5],[500,0,5],[0,500,5]]. The text becomes part of the additions document, so any change of
// spacing changes that document's digest.
std::string triangle_text(const Triangle& t) {
  std::string out = "[";
  for (std::size_t i = 0; i < 3; ++i) {
    out += i ? ",[" : "[";
    out += std::to_string(t[i][0]) + "," + std::to_string(t[i][1]) + "," + std::to_string(t[i][2]) + "]";
  }
  return out + "]";
}

std::string triangle_list(const std::vector<Triangle>& list) {
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out += ',';
    out += triangle_text(list[i]);
  }
  return out + "]";
}

// The depot's floor: the authored first and last triangles, and between them a row of small
// triangles stepping up the slab from 42275 to 42310.
std::vector<Triangle> depot_floors() {
  std::vector<Triangle> floors;
  floors.push_back({{{-28371, -5783, 42275}, {-28342, -5803, 42275}, {-28346, -5779, 42300}}});
  for (int i = 1; i + 1 < static_cast<int>(kFloors); ++i) {
    const int e = -29500 + 600 * i;
    const int n = -5500 + 500 * i;
    // The remainder keeps u within 42275 to 42310: i = 7 gives 35 and so 42310, while i = 8 gives
    // 40 % 36 = 4 and drops back to 42279.
    const int u = 42275 + (5 * i) % 36;
    floors.push_back({{{e, n, u}, {e + 500, n, u}, {e, n + 500, u}}});
  }
  floors.push_back({{{-20887, -3880, 42310}, {-22120, 3113, 42310}, {-29113, 1880, 42310}}});
  return floors;
}

// The depot's solids: the authored first and last triangles and the two contact faces (solids
// 1970 and 1982, 2090 and 2102), the rest small wall pieces on a 200 mm grid, no two alike.
std::vector<Triangle> depot_solids() {
  std::vector<Triangle> solids;
  solids.push_back({{{-28342, -5803, 42025}, {-28371, -5783, 42025}, {-28346, -5779, 42000}}});
  for (int i = 1; i + 1 < static_cast<int>(kSolids); ++i) {
    // The column i % 50 and the row i / 50 together are unique to i, which is what makes the
    // pieces differ; the height merely cycles through seven levels. For i = 103 the column is 3,
    // the row 2 and the level 5, giving (-29400, -5600, 46500).
    const int e = -30000 + (i % 50) * 200;
    const int n = -6000 + (i / 50) * 200;
    const int u = 42000 + (i % 7) * 900;
    solids.push_back({{{e, n, u}, {e + 150, n, u}, {e, n, u + 150}}});
  }
  solids.push_back({{{-27897, -983, 44130}, {-27942, -727, 44130}, {-27942, -727, 44190}}});
  // These four assignments overwrite generated pieces in place, so the count stays the same. Each
  // pair shares a diagonal and forms one upright rectangle 140 mm high and about 60 mm wide. The
  // indices are repeated in "contact_solids" of depot_additions_text and must change together with
  // it.
  solids[1970] = {{{-28216, 829, 43290}, {-28227, 888, 43430}, {-28216, 829, 43430}}};
  solids[1982] = {{{-28216, 829, 43290}, {-28227, 888, 43290}, {-28227, 888, 43430}}};
  solids[2090] = {{{-27678, -2224, 43290}, {-27689, -2165, 43430}, {-27678, -2224, 43430}}};
  solids[2102] = {{{-27678, -2224, 43290}, {-27689, -2165, 43290}, {-27689, -2165, 43430}}};
  return solids;
}

// The file name is the digest of the content, so equal models get equal pins and share one file.
// The path is relative to the document that holds the pin.
std::string model_pin(const std::string& model) {
  const std::string sha = hex_lower(sha256_digest(as_bytes(model)));
  return "{\"path\":\"assets/" + sha + ".glb\",\"sha256\":\"" + sha + "\",\"bytes\":" +
         std::to_string(model.size()) + "}";
}

// The three placements as authored: numbers written as the producer wrote them.
struct Placed {
  const char* id;
  // Kept as raw JSON text because parsing and rewriting could change spellings such as 1.0 against
  // 1, and with them the bytes of the additions document.
  const char* rest;  // the placement's members after "asset"
  bool building;
};
constexpr std::array<Placed, 3> kPlaced{{
    {"cloverhollow.object.cloverhollow.depot.depot.0.71ed4b0dc320",
     "\"position\":[-25,42,1],\"yaw\":0.17453292519943295,\"scale\":[1,1,1]", true},
    {"cloverhollow.object.cloverhollow.depot.locker_wall.001.0.34ba6b769db9",
     "\"position\":[-28.536,42.31,-0.915],\"yaw\":1.7453292519943293,\"scale\":[1.0,1.0,1.0]", false},
    {"cloverhollow.object.cloverhollow.depot.locker_wall.002.0.cfab75a92043",
     "\"position\":[-27.998,42.31,2.138],\"yaw\":1.7453292519943293,\"scale\":[1.0,1.0,1.0]", false},
}};

// The id serves as the asset name too, so add_depot_era must register each model in "assets" under
// the placement's id. The two locker walls therefore have two asset entries with the same pin.
std::string placement_text(const Placed& p) {
  return std::string("{\"id\":\"") + p.id + "\",\"asset\":\"" + p.id + "\"," + p.rest + "}";
}

const std::string& model_of(const Placed& p) { return p.building ? depot_building_model() : locker_wall_model(); }

// Takes the digest from the compiled-in terms, so the additions name the same producer as the
// terms do. A missing or non-text member gives an empty string instead of a failure.
std::string producer_sha256() {
  const json::Value terms = json::parse_value(depot_terms_text()).value_or(json::Value());
  const json::Value* producer = terms.find("producer_sha256");
  return producer != nullptr && producer->as_text() != nullptr ? *producer->as_text() : std::string();
}

// The village scene the resupply era is built over: the workday scene with houses of the
// workday's door model and the two ground tiles (each with a model of its own) added, so that
// the resupply scene holds 151 placements.
void add_village_scene(Pack& pack) {
  json::Value presentation = parse(pack, "workday-presentation.json");
  json::Array& placements = *member(presentation, "placements").as_array();
  // Leaves room for 8 placements that the resupply scene adds later and for the 2 ground tiles
  // below. With 4 workday placements this is 151 - 8 - 4 - 2 = 137 houses. The arithmetic is
  // unsigned, so the workday scene may hold at most 141 placements.
  const std::size_t houses = kDepotBasePlacements - 8 - placements.size() - 2;
  for (std::size_t i = 0; i < houses; ++i) {
    // Houses stand in rows of 40, one unit apart: house 45 lands at [5,0,-41].
    placements.push_back(json::parse_value("{\"id\":\"village.house." + std::to_string(i) +
                                           "\",\"asset\":\"door\",\"position\":[" + std::to_string(i % 40) +
                                           ",0," + std::to_string(-40 - static_cast<int>(i / 40)) +
                                           "],\"yaw\":0,\"scale\":[1,1,1]}")
                             .value());
  }
  for (int tile = 81; tile <= 82; ++tile) {
    const std::string name = "fitted_ground_" + std::to_string(tile);
    const PackFile& model = put_file(pack, "village/" + name + ".glb", model_bytes(static_cast<std::uint32_t>(tile), 512));
    member(presentation, "assets").set(name, json::parse_value(pin_json(model)).value());
    placements.push_back(json::parse_value("{\"id\":\"joined:" + name + "\",\"asset\":\"" + name +
                                           "\",\"position\":[-3,42," + std::to_string(tile - 60) +
                                           "],\"yaw\":0,\"scale\":[1,1,1]}")
                             .value());
  }
  put_file(pack, kVillagePresentation, json::write_value(presentation) + "\n");
}

// The body the depot terms are measured for, in the physical world at `path`.
void set_depot_body(Pack& pack, const std::string& path) {
  json::Value physical = parse(pack, path);
  json::Value& body = member(physical, "body");
  body.set("half_width_mm", 280);
  body.set("clearance_height_mm", 2000);
  body.set("wall_foot_allowance_mm", 120);
  // replace_file also renews the pins of this world up to the root, so the documents already
  // stacked above it still match its new digest. A plain put_file would leave them with the old
  // one.
  replace_file(pack, path, json::write_value(physical));
}

}  // namespace

DepotBase depot_base_pack() {
  DepotBase base{smallest_pack(), std::string(64, '7'), {}};
  Pack& pack = base.pack;
  set_depot_body(pack, "physical.json");
  add_reference_equipment_eras(pack);
  add_workday_era(pack);
  // Must come before add_village_scene, which copies the workday presentation together with its
  // pin of this world.
  set_depot_body(pack, "workday/physical.json");
  add_village_scene(pack);
  add_resupply_era(pack, {.presentation = kVillagePresentation});
  // The revision is computed from the pack once the resupply era is in it, and the scene era added
  // next carries it.
  base.revision = home6_revision_for(pack, base.producer);
  add_resupply_scene(pack, base.revision);
  return base;
}

std::string depot_terms_text() {
  // The length is given explicitly, so a zero byte in the array would not cut the text short.
  return std::string(reinterpret_cast<const char*>(kDepotTermsDocument), sizeof kDepotTermsDocument);
}

const std::string& depot_building_model() {
  // Built on the first call and then kept, since several callers hash or copy these megabytes. The
  // seed differs from the locker wall's, so the two models have different digests.
  static const std::string bytes = model_bytes(300, 5938620);
  return bytes;
}

const std::string& locker_wall_model() {
  static const std::string bytes = model_bytes(301, 1569188);
  return bytes;
}

const std::string& depot_additions_text() {
  static const std::string text = [] {
    std::string placements = "[";
    for (std::size_t i = 0; i < kPlaced.size(); ++i) {
      if (i) placements += ',';
      placements += "{\"placement\":" + placement_text(kPlaced[i]) +
                    ",\"model\":" + model_pin(model_of(kPlaced[i])) + "}";
    }
    placements += "]";
    // Members are written by hand in a fixed order and the line ends in CR LF; both are part of
    // the bytes that the digest covers.
    return "{\"schema\":\"velquor.v4.depot-additions/1\",\"producer_sha256\":\"" + producer_sha256() +
           "\",\"placements\":" + placements + ",\"floors\":" + triangle_list(depot_floors()) +
           ",\"solids\":" + triangle_list(depot_solids()) +
           ",\"contact_solids\":[[1970,1982],[2090,2102]]}\r\n";
  }();
  return text;
}

void add_depot_era(Pack& pack, const std::string& presentation_path, const std::string& era_path) {
  // Taken before anything is added, while pack.root still names the era below; push_root later
  // moves the root. The root file must exist, as the pointer is used unchecked.
  const std::string predecessor = pin_json(*find_file(pack, pack.root));
  json::Value presentation = parse(pack, presentation_path);

  // The physical world: the resupply scene's with the depot's floors and solids after its own.
  json::Value physical = pinned_physical(pack, presentation_path, presentation);
  const json::Value additions = json::parse_value(depot_additions_text()).value();
  for (const char* list : {"floors", "solids"}) {
    // Appending in order keeps the additions' numbering at a constant offset: if the scene already
    // has s solids, contact solid 1970 becomes solid s + 1970 of the merged world.
    for (const json::Value& t : *additions.find(list)->as_array()) member(physical, list).as_array()->push_back(t);
  }
  const json::Value physical_pin =
      put_beside(pack, presentation_path, "depot/physical.json", json::write_value(physical) + "\n");

  // The presentation: three more placements and their assets, the models under assets/.
  presentation.set("schema", "velquor.v4.depot-presentation/1");
  presentation.set("physical", physical_pin);
  for (const Placed& placed : kPlaced) {
    const std::string& model = model_of(placed);
    json::Value pin = json::parse_value(model_pin(model)).value();
    const std::string model_path = beside(presentation_path, *pin.find("path")->as_text());
    // The second locker wall finds the file that the first one added, so three placements add at
    // most two model files.
    if (find_file(pack, model_path) == nullptr) put_file(pack, model_path, model);
    member(presentation, "assets").set(placed.id, std::move(pin));
    member(presentation, "placements").as_array()->push_back(json::parse_value(placement_text(placed)).value());
  }
  const std::string depot_presentation = beside(presentation_path, "depot-presentation.json");
  put_file(pack, depot_presentation, json::write_value(presentation) + "\n");

  // The pin is turned into text at once, because adding further files can reallocate pack.files
  // and leave a kept reference dangling.
  const std::string terms = pin_json(put_file(pack, "depot/terms.json", depot_terms_text()));
  // The additions pin the models: beside the era, where the era and a package's public closure
  // resolve those pins alike.
  const std::string additions_pin = pin_json(put_file(pack, "depot-additions.json", depot_additions_text()));
  // Comes last, since the era pins the finished presentation, terms and additions by digest. Those
  // pins carry paths from the top of the pack, so era_path should lie there as well.
  push_root(pack, era_path,
            "{\"schema\":\"velquor.v4.depot-era/1\",\"predecessor\":" + predecessor +
                ",\"presentation\":" + pin_json(*find_file(pack, depot_presentation)) + ",\"terms\":" + terms +
                ",\"additions\":" + additions_pin + "}\n");
}

}  // namespace kq::content_pack
