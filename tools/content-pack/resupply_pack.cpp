/*
 * Builds the resupply era by editing the predecessor's documents as JSON and writing the results
 * back into the same pack as new files. Small helpers at the top produce text for door leaves,
 * door rows, placements and house pieces, and add_resupply_era assembles them with the terms,
 * routine and offers texts. Control runs from the pinned files up: each file goes into the pack
 * first, its pin goes into the document that names it, and the era document, which holds the last
 * pins, becomes the root. Doors 5 to 7 tie the parts together, because their leaf triangles, solid
 * indices, placements and routine waypoints must all agree.
 */
#include "tools/content-pack/resupply_pack.h"

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/json/value.h"
#include "tools/content-pack/pack_json.h"
#include "tools/content-pack/resupply_source_contract_document.h"

namespace kq::content_pack {

namespace {

// Door k (5 to 7) stands west of the workday's doors: hinge at (-1000 (k - 4), 25000, 0),
// closed at yaw 0. The entry leaves 5 and 6 are 12 triangles each, door 7 one.
int door_east(int k) { return -1000 * (k - 4); }
// The three leaves hold 12 + 12 + 1 = 25 triangles. The scene's solids, the rows erased from them
// and the indices in the door removals are all counted from here, so a change moves them together.
// The scene revision changes triangles 1 to 10 of doors 5 and 6, so those two leaves need at least
// 11.
int leaf_triangles(int k) { return k == 7 ? 1 : 12; }

// Triangle j of door k's leaf in the door's own frame, shifted by (east, north).
std::string leaf_triangle(int j, int east, int north) {
  // `north` is the same for every point, so a leaf is a flat upright sheet running east.
  auto point = [&](int e, int u) {
    return "[" + std::to_string(east + e) + "," + std::to_string(north) + "," + std::to_string(u) + "]";
  };
  // Each triangle starts where the one before it ends: triangle 0 spans 0 to 60 mm east, triangle
  // 11 spans 660 to 720.
  const int e = 60 * j;
  return "[" + point(e, 0) + "," + point(e + 60, 0) + "," + point(e, 2000) + "]";
}

// The triangles are joined by commas without outer brackets, so a caller can put several leaves
// into one list or wrap a single one itself.
std::string leaf(int k, int east, int north) {
  std::string out;
  for (int j = 0; j < leaf_triangles(k); ++j) out += (j ? "," : "") + leaf_triangle(j, east, north);
  return out;
}

// The triangles are given at (0, 0) because the pivot carries the position. With a closed yaw of
// 0, pivot plus local triangle gives the same points as home6_door_solids. `placement_index` is
// the row of the door's placement in the presentation, so it must be known before this text is
// made.
std::string door_json(int k, std::size_t placement_index) {
  return "{\"id\":" + std::to_string(k) + ",\"placement_index\":" + std::to_string(placement_index) +
         ",\"placement_id\":\"door_" + std::to_string(k) + "\",\"owner_cell\":1,\"pivot_enu_mm\":[" +
         std::to_string(door_east(k)) +
         ",25000,0],\"closed_yaw_millidegrees\":0,\"open_delta_millidegrees\":90000,"
         "\"local_triangles\":[" + leaf(k, 0, 0) + "]}";
}

// Placements are in metres with height second and north negated: door 5, at east -1000 and north
// 25000 mm, comes out as [-1,0,-25]. The division is exact because door_east gives whole
// thousands.
std::string door_placement(int k) {
  return "{\"id\":\"door_" + std::to_string(k) + "\",\"asset\":\"door\",\"position\":[" +
         std::to_string(door_east(k) / 1000) + ",0,-25],\"yaw\":0,\"scale\":[1,1,1]}";
}

// This offer goes into the offers document alone; the terms list just the other two.
constexpr const char* kLowenOffer =
    "{\"id\":1,\"semantic_id\":\"offer.arrows\",\"label\":\"Arrows\",\"provider_label\":"
    "\"Lowen Hemlock\",\"price_label\":\"Copper\",\"goods_label\":\"Arrows\",\"revision\":2,"
    "\"provider\":3,\"price_definition\":2,\"price_quantity\":100,\"goods_definition\":3,"
    "\"goods_quantity\":10,\"tax_quantity\":0}";
// The same text goes into the offers document, the terms and the routine's `offer`, so an edit
// here changes all three alike. One hare meat brings 66 copper, with a tax quantity of 4.
constexpr const char* kBuybackOffer =
    "{\"id\":2,\"semantic_id\":\"orla.buyback.hare.i\",\"label\":\"Sell hare meat\","
    "\"provider_label\":\"Orla Amberjar\",\"price_label\":\"Hare meat\",\"goods_label\":\"Copper\","
    "\"revision\":1,\"provider\":7,\"price_definition\":5,\"price_quantity\":1,"
    "\"goods_definition\":2,\"goods_quantity\":66,\"tax_quantity\":4}";
// Shared by the offers document and the terms, with definition 6 being the sourdough of the terms'
// `foods`.
constexpr const char* kSaleOffer =
    "{\"id\":3,\"semantic_id\":\"orla.sell.domestic_sourdough\",\"label\":\"Buy sourdough\","
    "\"provider_label\":\"Orla Amberjar\",\"price_label\":\"Copper\",\"goods_label\":\"Sourdough\","
    "\"revision\":1,\"provider\":7,\"price_definition\":2,\"price_quantity\":313,"
    "\"goods_definition\":6,\"goods_quantity\":1,\"tax_quantity\":0}";

// The result of find_file is dereferenced directly, so `path` must already name a file of the
// pack.
std::string pin_of(const Pack& pack, const std::string& path) { return pin_json(*find_file(pack, path)); }

// The walls and floors of Home 6 that the resupply era adds fill the scene's solids and floors
// up to these counts. Each row's triangle depends only on its index, so the authored door
// revision, which names rows by index, fits every scene built on a predecessor of fewer rows.
constexpr std::size_t kHome6SolidCount = 12728;
// Must stay above 2907, the last floor row the scene revision changes, just as the solid count
// must stay above row 12720. A predecessor that already has this many rows gets none added.
constexpr std::size_t kHome6FloorCount = 2910;

// Row i of the house: a wall piece or a floor piece in the block east 40000..48000, north
// 20000..28000.
std::string home6_solid(std::size_t i) {
  // The multipliers scatter the pieces over the block while keeping each one a pure function of
  // its row. Row 12720 gives east 40000 + 470640 % 8000 = 46640, north 22160 and up 1120, so its
  // triangle runs 60 mm east and 2000 mm up from there.
  const std::string e = std::to_string(40000 + (i * 37) % 8000);
  const std::string n = std::to_string(20000 + (i * 53) % 8000);
  const std::string u = std::to_string((i * 71) % 2000);
  return "[[" + e + "," + n + "," + u + "],[" + std::to_string(40000 + (i * 37) % 8000 + 60) + "," + n + "," +
         u + "],[" + e + "," + n + "," + std::to_string((i * 71) % 2000 + 2000) + "]]";
}

std::string home6_floor(std::size_t i) {
  const std::size_t e = 40000 + 300 * (i % 20);
  const std::size_t n = 20000 + 300 * (i / 20 % 20);
  return "[[" + std::to_string(e) + "," + std::to_string(n) + ",0],[" + std::to_string(e) + "," +
         std::to_string(n + 200) + ",0],[" + std::to_string(e + 200) + "," + std::to_string(n) + ",0]]";
}

}  // namespace

// Each name serves as both asset key and placement id, and its position in this list picks the
// model file, such as models/home6/0.glb. The scene revision uses the same positions for its
// .v2.glb files, so reordering the list changes which file belongs to which name.
const std::vector<std::string>& home6_models() {
  static const std::vector<std::string> names = {
      "cloverhollow.object.bank_home_6.shell.frames.0.3f1a9c0b7d24",
      "cloverhollow.object.bank_home_6.shell.facade.0.a80e5b21c9f3",
      "cloverhollow.object.bank_home_6.entry.west.0.0c47d9e8a615",
      "cloverhollow.object.bank_home_6.entry.east.0.e95b30f4d2a7"};
  return names;
}

// The leaves in scene coordinates, doors 5, 6 and 7 in turn. The order matters: add_resupply_era
// hands out consecutive solid indices to the doors in the same order.
std::string home6_door_solids() {
  std::string out = "[";
  for (int k = 5; k <= 7; ++k) out += (k > 5 ? "," : "") + leaf(k, door_east(k), 25000);
  return out + "]";
}

std::string resupply_source_contract() {
  // The length comes from the array's size, so a zero byte inside the document would not cut the
  // text short.
  return std::string(reinterpret_cast<const char*>(kResupplySourceContractDocument),
                     sizeof kResupplySourceContractDocument);
}

std::string resupply_terms_text() {
  // Hashes the same bytes that add_resupply_era stores as private/source-contract.txt, so the
  // terms and the stored contract cannot drift apart. The foods' reserve of 180000 milliunits at
  // 500 per second lasts 360 seconds.
  const std::string contract = hex_lower(sha256_digest(as_bytes(resupply_source_contract())));
  return "{\"schema\":\"velquor.v4.resupply-terms/1\",\"contract_sha256\":\"" + contract +
         "\",\"copper_per_existing_coin\":100,\"offers\":[" + kBuybackOffer + "," + kSaleOffer +
         "],\"opening\":{\"id\":\"cloverhollow.orla.v4-opening-1\",\"copper\":6000,\"servings\":8,"
         "\"purchased_meat_capacity\":20},\"foods\":["
         "{\"definition\":5,\"semantic_id\":\"ingredient.hare\",\"grade\":1,\"stack_limit\":20,"
         "\"shelf_seconds\":172800,\"reserve_milliunits\":180000,\"rate_milliunits_per_second\":500},"
         "{\"definition\":6,\"semantic_id\":\"dish.sourdough_round\",\"grade\":2,\"stack_limit\":20,"
         "\"shelf_seconds\":604800,\"reserve_milliunits\":180000,\"rate_milliunits_per_second\":500}],"
         "\"eat_ticks\":180,\"reserve_lifetime_ticks\":108000,\"movement_numerator\":1,"
         "\"movement_denominator\":4}\n";
}

std::string resupply_routine_text() {
  // Home north of the Home 6 doors, market and shop to the south, the inn to the east.
  const char* home = "[-2000,28000,0]";
  const char* market = "[0,10000,0]";
  const char* shop = "[-3000,5000,0]";
  const char* inn = "[4000,15000,0]";
  // Without an action the `door_action` member is left out altogether rather than written as null.
  auto waypoint = [](const std::string& position, const char* action = nullptr) {
    return "{\"position\":" + position + (action ? std::string(",\"door_action\":") + action : "") + "}";
  };
  auto route = [](int id, int from, int to, const std::string& waypoints) {
    return "{\"id\":" + std::to_string(id) + ",\"version\":1,\"from\":" + std::to_string(from) +
           ",\"to\":" + std::to_string(to) + ",\"waypoints\":[" + waypoints + "]}";
  };
  // Routes 5 to 8 join the stations in a ring, 1 to 2 to 3 to 4 and back to 1, in the order the
  // phases name them. Each route begins and ends exactly on its stations' positions; scene_routine
  // relies on this when it takes the first and last points of routes 7 and 8. She opens door 7
  // from the north side (26000) on the way out, and doors 5 and 6 from the south side (24000) on
  // the way home.
  const std::string routes =
      route(5, 1, 2,
            waypoint(home) + "," + waypoint("[-2000,26000,0]", "{\"doors\":[7],\"open\":true}") + "," +
                waypoint(market)) +
      "," + route(6, 2, 3, waypoint(market) + "," + waypoint(shop)) + "," +
      route(7, 3, 4, waypoint(shop) + "," + waypoint(inn)) + "," +
      route(8, 4, 1,
            waypoint(inn) + "," + waypoint("[-2000,24000,0]", "{\"doors\":[5,6],\"open\":true}") + "," +
                waypoint(home));
  // The boxes are centred on the stations, 1000 mm to each side: the shop at (-3000, 5000) gives
  // -4000 to -2000 east and 4000 to 6000 north. The customer approach and service site 2 are the
  // same box, so moving the shop means changing both.
  return std::string("{\"schema\":\"velquor.v4.workday-definitions/2\",\"actor\":{\"id\":7,"
                     "\"semantic_id\":\"cloverhollow_provisioner\",\"initial_position\":") +
         home +
         ",\"initial_facing_millidegrees\":0,\"home_station\":1,\"role\":\"cloverhollow_provisioner\"},"
         "\"calendar_offset\":0,\"phases\":[[0,1],[108000,2],[151200,3],[388800,4],[432000,1]],"
         "\"stations\":[[1,\"orla.home\"," +
         home + "],[2,\"orla.market\"," + market + "],[3,\"orla.shop\"," + shop + "],[4,\"orla.inn\"," +
         inn + "]],\"routes\":[" + routes + "],\"commodities\":[],\"seeds\":[],\"offer\":" +
         kBuybackOffer +
         ",\"service_station\":3,\"customer_approach\":[[-4000,-2000],[4000,6000],[0,2000]],"
         "\"service_sites\":[[1,2,[[-1000,1000],[9000,11000],[0,2000]]],"
         "[2,3,[[-4000,-2000],[4000,6000],[0,2000]]]]}\n";
}

// The pack must already hold its root and the three documents `base` names. Their stored files are
// read and left as they are; the edited versions go to new paths.
void add_resupply_era(Pack& pack, const ResupplyBase& base, const std::string& era_path) {
  // Taken first, while the root is still the predecessor; the last statement of this function
  // moves it.
  const std::string predecessor = pin_of(pack, pack.root);

  // The scene: the predecessor's physical world without the three door leaves, and the walls
  // and floors of the house Home 6 after it.
  json::Value physical = parse(pack, base.physical);
  const std::size_t leaves = static_cast<std::size_t>(leaf_triangles(5) + leaf_triangles(6) + leaf_triangles(7));
  json::Value solids = *physical.find("solids");
  json::Array& solid_list = *solids.as_array();
  // The whole run of 25 leaf triangles is erased or nothing is: a list too short to hold it from
  // `first_door_solid` on is left alone. Rows behind the run move down by 25.
  if (solid_list.size() >= base.first_door_solid + leaves) {
    const auto first = solid_list.begin() + static_cast<std::ptrdiff_t>(base.first_door_solid);
    solid_list.erase(first, first + static_cast<std::ptrdiff_t>(leaves));
  }
  // Counting starts at the size after the erase, so `i` is the row's index in the new scene, which
  // is the index the door revision uses.
  for (std::size_t i = solid_list.size(); i < kHome6SolidCount; ++i) {
    solid_list.push_back(json::parse_value(home6_solid(i)).value());
  }
  physical.set("solids", std::move(solids));
  json::Value floors = *physical.find("floors");
  for (std::size_t i = floors.as_array()->size(); i < kHome6FloorCount; ++i) {
    floors.as_array()->push_back(json::parse_value(home6_floor(i)).value());
  }
  physical.set("floors", std::move(floors));
  const PackFile& physical_file = put_file(pack, "resupply/physical.json", json::write_value(physical) + "\n");
  const json::Value physical_pin = pin_value(physical_file);

  // The presentation: the predecessor's manifest with its doors' placements for doors 5 to 7
  // and the provisioner's stall.
  json::Value manifest = parse(pack, base.presentation);
  // The predecessor's own `doors` pin must not survive here, since the new doors document is
  // pinned by the era document instead.
  if (auto* members = manifest.as_object()) {
    std::erase_if(*members, [](const json::Member& m) { return m.first == "doors"; });
  }
  manifest.set("schema", "velquor.v4.resupply-presentation/1");
  manifest.set("scene", "resupply");
  manifest.set("physical", physical_pin);
  json::Value assets = *manifest.find("assets");
  assets.set("orla_stall", pin_value(put_file(pack, "resupply/stall.bin", model_bytes(70, 256))));
  json::Value placements = *manifest.find("placements");
  // Read before anything is appended, because the doors document refers to placements by index.
  // With 10 placements in the predecessor, doors 5, 6 and 7 take 10, 11 and 12, and the house
  // models and the stall follow.
  const std::size_t first_placement = placements.as_array()->size();
  for (std::size_t i = 0; i < home6_models().size(); ++i) {
    const std::string& name = home6_models()[i];
    assets.set(name, pin_value(put_file(pack, "models/home6/" + std::to_string(i) + ".glb",
                                        model_bytes(100 + static_cast<std::uint32_t>(i), 128))));
  }
  // `assets` and `placements` are copies, so what was added to them reaches the manifest only
  // through these set calls.
  manifest.set("assets", assets);
  for (int k = 5; k <= 7; ++k) {
    placements.as_array()->push_back(json::parse_value(door_placement(k)).value());
  }
  for (const std::string& name : home6_models()) {
    placements.as_array()->push_back(json::parse_value("{\"id\":\"" + name + "\",\"asset\":\"" + name +
                                                       "\",\"position\":[-4,0,-26],\"yaw\":0,\"scale\":[1,1,1]}")
                                         .value());
  }
  placements.as_array()->push_back(json::parse_value(
      "{\"id\":\"orla_stall\",\"asset\":\"orla_stall\",\"position\":[-3,0,-5],\"yaw\":0,"
      "\"scale\":[1,1,1]}").value());
  manifest.set("placements", placements);
  const std::string presentation =
      pin_json(put_file(pack, "resupply-presentation.json", json::write_value(manifest) + "\n"));

  // Seven doors: the predecessor's four, then the three Home 6 doors.
  json::Value doors = parse(pack, base.doors);
  doors.set("schema", "velquor.v4.workday-doors/2");
  json::Value list = *doors.find("doors");
  // Relies on the door placements having been appended first and in the order 5, 6, 7.
  for (int k = 5; k <= 7; ++k) list.as_array()->push_back(
        json::parse_value(door_json(k, first_placement + static_cast<std::size_t>(k - 5))).value());
  doors.set("doors", list);
  const std::string doors_pin = pin_json(put_file(pack, "resupply/doors.json", json::write_value(doors) + "\n"));

  std::string removals = "[";
  // The indices count in the predecessor's solids, before the erase above. From a first solid of
  // 0, door 5 gets 0 to 11, door 6 gets 12 to 23 and door 7 gets 24.
  std::uint64_t solid = base.first_door_solid;
  for (int k = 5; k <= 7; ++k) {
    removals += (k > 5 ? "," : "") + std::string("{\"door\":") + std::to_string(k) + ",\"solid_indices\":[";
    for (int j = 0; j < leaf_triangles(k); ++j) removals += (j ? "," : "") + std::to_string(solid++);
    removals += "]}";
  }
  const std::string removals_pin = pin_json(put_file(pack, "resupply/door-removals.json", removals + "]\n"));

  const std::string offers = pin_json(put_file(
      pack, "resupply/offers.json",
      std::string("{\"schema\":\"velquor.v4.workday-offers/2\",\"offers\":[") + kLowenOffer + "," +
          kBuybackOffer + "," + kSaleOffer + "]}\n"));

  // The list stays open here; its closing bracket is in the appearance text below.
  std::string modules = "[";
  for (int i = 0; i < 10; ++i) {
    modules += (i ? "," : "") + pin_json(put_file(pack, "orla/module-" + std::to_string(i) + ".bin",
                                             model_bytes(80 + i, 300 + i)));
  }
  // The appearance lies beside the era, as every document that pins files does: the era resolves
  // its module and motion pins from its own folder, a package's public closure from the folder of
  // the appearance, and the two agree only there.
  const std::string appearance = pin_json(put_file(
      pack, "orla-appearance.json",
      "{\"schema\":\"velquor.v4.actor-appearance/1\",\"actor\":7,\"fit\":\"female_adult_thin\","
      "\"joints\":54,\"modules\":" + modules + "],\"motion\":" +
          pin_json(put_file(pack, "orla/motion.bin", model_bytes(90, 1024))) + "}\n"));

  const std::string ready = pin_json(put_file(pack, "resupply/bread-ready.bin", model_bytes(91, 200)));
  const std::string spoiled = pin_json(put_file(pack, "resupply/bread-spoiled.bin", model_bytes(92, 200)));
  const std::string terms = pin_json(put_file(pack, "private/resupply-terms.json", resupply_terms_text()));
  const std::string routine = pin_json(put_file(pack, "private/orla-routine.json", resupply_routine_text()));
  const std::string contract =
      pin_json(put_file(pack, "private/source-contract.txt", resupply_source_contract()));

  // Comes last because it holds the pins of the files above: a changed byte in any of them changes
  // its pin and so this document too.
  pack.files.push_back(
      {era_path, "{\"schema\":\"velquor.v4.resupply-era/1\",\"predecessor\":" + predecessor +
                     ",\"presentation\":" + presentation + ",\"doors\":" + doors_pin +
                     ",\"door_removals\":" + removals_pin + ",\"offers\":" + offers +
                     ",\"appearance\":" + appearance + ",\"bread_ready\":" + ready +
                     ",\"bread_spoiled\":" + spoiled + ",\"terms\":" + terms +
                     ",\"routine\":" + routine + ",\"source_contract\":" + contract + "}\n"});
  pack.root = era_path;
}

}  // namespace kq::content_pack
