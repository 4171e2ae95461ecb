/*
 * Lays a traversal era with an enlarged world above an existing chain. add_old_warrens_era moves
 * the chain into a directory, takes the scene of its newest traversal era, appends floors, solids
 * and placements, and writes a selection record that counts them. Data flows from the physical
 * record to the presentation, the selection and then the era, each pinned or hashed only after its
 * text is final. The digests returned on the way feed the generated header. The replacement pairs
 * in `parts` let a caller alter one document while the pins and digests above it still match.
 */
#include "tools/content-pack/old_warrens_pack.h"

#include <algorithm>

#include "kq/json/writer.h"
#include "tools/content-pack/grounded_defeat_pack.h"
#include "tools/content-pack/pack_json.h"
#include "tools/content-pack/readiness_pack.h"
#include "tools/content-pack/reference_chain.h"

namespace kq::content_pack {

namespace {

// Serves both to find the scene below and to name the new era, so an era added here can itself be
// found as the newest one later.
constexpr std::string_view kTraversalSchema = "velquor.v4.traversal-era/1";
// The text the managed packet is named by.
constexpr std::string_view kManagedPacket = "velquor captain home managed packet/1";
constexpr std::size_t kFloors = 841;
constexpr std::size_t kSolids = 3353;
constexpr std::size_t kPlacements = 16;
// The appended rows lie in lines of this many 2 m cells, north of everything below.
constexpr std::size_t kRowsPerLine = 80;
// The 841 floors fill 11 lines of 2000 and end at 232000, short of the solids, which start at
// 240000. More than 1200 floors would run into them.
constexpr std::int32_t kFloorsNorth = 210000;
constexpr std::int32_t kSolidsNorth = 240000;
constexpr std::int32_t kRowsEast = -44000;

// The path of the newest traversal era of the pack's chain.
std::string newest_traversal_era(const Pack& pack) {
  // Returns the first match, so the order in which chain_documents lists the documents decides
  // which era counts as newest. The result is empty when the chain has no traversal era.
  for (const std::string& path : chain_documents(pack)) {
    const json::Value document = parse(pack, path);
    const json::Value* schema = document.find("schema");
    if (schema != nullptr && schema->as_text() != nullptr && *schema->as_text() == kTraversalSchema) return path;
  }
  return {};
}

// Every pin-shaped object below `value` (a `sha256`, `bytes` and a text `path`) gets its path
// behind `directory`.
void prefix_pins(json::Value& value, const std::string& directory) {
  // Walks arrays and objects depth first and edits in place. A second call on the same value would
  // put the directory in front twice.
  if (json::Array* array = value.as_array()) {
    for (json::Value& element : *array) prefix_pins(element, directory);
    return;
  }
  json::Object* object = value.as_object();
  if (object == nullptr) return;
  const json::Value* path = value.find("path");
  // All three members must be there, so an object that merely has a `path` is left alone and
  // searched further. A pin is not searched below its own level.
  if (path != nullptr && path->as_text() != nullptr && value.find("sha256") != nullptr && value.find("bytes") != nullptr) {
    value.set("path", directory + "/" + *path->as_text());
    return;
  }
  for (auto& [name, element] : *object) prefix_pins(element, directory);
}

// The array that follows `key` in a compact physical record: where its '[' is, where its ']'
// is, and how many elements it holds.
struct RowArray {
  std::size_t open = 0;
  std::size_t close = 0;
  std::size_t count = 0;
};

// `key` must occur in the text, include its colon and be followed directly by '['. Brackets are
// counted without regard to strings, so the array must hold none inside text.
RowArray find_rows(std::string_view text, std::string_view key) {
  RowArray rows;
  rows.open = text.find(key) + key.size();
  int depth = 0;
  for (std::size_t i = rows.open; i < text.size(); ++i) {
    if (text[i] == '[') {
      // Depth 1 is the array itself, depth 2 a row and depth 3 a point of a triangle, so
      // [[[0,0,0],[1,0,0],[0,1,0]]] counts as one row.
      if (++depth == 2) ++rows.count;
    } else if (text[i] == ']' && --depth == 0) {
      rows.close = i;
      break;
    }
  }
  return rows;
}

// `count` small triangles, each inside a 2 m cell, in lines east from kRowsEast and north from
// `north`, at height `up`; each after a comma.
std::string triangles(std::size_t count, std::int32_t north, std::int32_t up) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    // Row 81 with `north` 210000 lands in the second line, second cell: -42000 east and 212000
    // north. The sides of 900 keep each triangle clear of the next cell.
    const std::int32_t e = kRowsEast + static_cast<std::int32_t>(i % kRowsPerLine) * 2000;
    const std::int32_t n = north + static_cast<std::int32_t>(i / kRowsPerLine) * 2000;
    const auto point = [&](std::int32_t east, std::int32_t northing) {
      return "[" + std::to_string(east) + "," + std::to_string(northing) + "," + std::to_string(up) + "]";
    };
    out += ",[" + point(e, n) + "," + point(e + 900, n) + "," + point(e, n + 900) + "]";
  }
  return out;
}

// The north end of the last line of `count` rows from `north`.
std::int32_t north_end(std::size_t count, std::int32_t north) {
  // Rounds up to whole lines: 3353 solids need 42 lines, so from 240000 they end at 324000.
  return north + static_cast<std::int32_t>((count + kRowsPerLine - 1) / kRowsPerLine) * 2000;
}

// The predecessor's physical record with the era's rows appended after its own and its domain
// grown to hold them and the captain's route.
struct GrownPhysical {
  std::string text;
  std::size_t floors = 0;
  std::size_t solids = 0;
};

// New rows go in before the closing bracket, which leaves the predecessor's own rows first and
// their indices unchanged.
GrownPhysical grow_physical(std::string text) {
  GrownPhysical out;
  // Each array is found again after the other grew.
  const RowArray solids = find_rows(text, "\"solids\":");
  // Each generated row starts with a comma; the first one is cut off when the array was empty.
  text.insert(solids.close, triangles(kSolids, kSolidsNorth, 300).substr(solids.count == 0 ? 1 : 0));
  const RowArray floors = find_rows(text, "\"floors\":");
  text.insert(floors.close, triangles(kFloors, kFloorsNorth, 0).substr(floors.count == 0 ? 1 : 0));
  out.floors = floors.count + kFloors;
  out.solids = solids.count + kSolids;

  const std::string key = "\"domain\":";
  // Searched only after both inserts, which may shift the text behind them. The domain ends at the
  // first '}', so it must hold no nested object.
  const std::size_t at = text.find(key) + key.size();
  const std::size_t end = text.find('}', at) + 1;
  const json::Value domain = json::parse_value(text.substr(at, end - at)).value();
  // Widens and never shrinks: an east range of [-5000,95000] becomes [-45000,116000], while a
  // bound already further out stays.
  const auto range = [&](std::string_view axis, std::int64_t low, std::int64_t high) {
    const json::Array& bounds = *domain.find(axis)->as_array();
    const auto bound = [](const json::Value& v) {
      // A bound that does not read as unsigned, such as a negative one, has to read as signed.
      return v.as_u64() ? static_cast<std::int64_t>(*v.as_u64()) : *v.as_i64();
    };
    return "[" + std::to_string(std::min(bound(bounds[0]), low)) + "," +
           std::to_string(std::max(bound(bounds[1]), high)) + "]";
  };
  // The route runs from 41 m west to 112 m east and from 2.3 m south to 32 m north.
  const std::string grown =
      "{\"east\":" + range("east", -45000, kRowsEast + static_cast<std::int64_t>(kRowsPerLine) * 2000) +
      ",\"north\":" + range("north", -5000, north_end(kSolids, kSolidsNorth)) + "}";
  text.replace(at, end - at, grown);
  out.text = std::move(text);
  return out;
}

// The 16 placements step by 2 from -40 for `k` = 0 to -10 for `k` = 15. Each uses one name as both
// id and asset, so the asset must be set under that same name.
std::string placement(std::size_t k) {
  const std::string name = old_warrens_asset(k);
  const auto number = [](double v) { return json::write_value(json::Value(v)); };
  return "{\"id\":\"" + name + "\",\"asset\":\"" + name + "\",\"position\":[" +
         number(-40.0 + 2.0 * static_cast<double>(k)) + ",215,0],\"yaw\":0,\"scale\":[1,1,1]}";
}

void replace_first(std::string& text, std::string_view from, std::string_view to) {
  // An empty `from` means no edit. Without this check, find would match at 0 and `to` would be put
  // in front of the text.
  if (from.empty()) return;
  const auto at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
}

}  // namespace

std::string managed_packet_sha256() { return sha256_hex(kManagedPacket); }

std::string old_warrens_asset(std::size_t k) { return "captain_home." + std::to_string(k); }

TraversalDigests add_old_warrens_era(Pack& pack, const OldWarrensParts& parts) {
  const std::string below(kOldWarrensBelow);
  // Found before the move, so that every path below is a path of the pack as it was.
  const std::string scene_era = below + "/" + newest_traversal_era(pack);
  // The root keeps its file name. When it has no slash, rfind gives npos, and adding 1 wraps to 0,
  // so the whole path is taken.
  nest_pack(pack, below, pack.root.substr(pack.root.rfind('/') + 1));

  const json::Value era = parse(pack, scene_era);
  const std::string scene_presentation = beside(scene_era, *era.find("presentation")->find("path")->as_text());
  json::Value presentation = parse(pack, scene_presentation);
  const std::string physical_path = beside(scene_presentation, *presentation.find("physical")->find("path")->as_text());
  // Hashed from the stored bytes before any rows are added, as the selection must name the record
  // that the scene had.
  const std::string predecessor_physical = sha256_hex(find_file(pack, physical_path)->bytes);
  // The scene's directory below the era's, which its kept pins move behind.
  const std::size_t slash = scene_presentation.rfind('/');
  // The new presentation is stored at the top of the pack, so a pin to "a.bin" in the old
  // directory needs that directory in front. This must come before the new pins are set, whose
  // paths already start at the top.
  prefix_pins(presentation, scene_presentation.substr(0, slash));

  GrownPhysical physical = grow_physical(find_file(pack, physical_path)->bytes);
  // Runs after the rows were counted, so a replacement that adds or removes rows does not change
  // the totals in the selection. It runs before the file is stored, so the digest and pin cover
  // the edited text.
  replace_first(physical.text, parts.physical_from, parts.physical_to);
  const PackFile& physical_file = put_file(pack, std::string(kOldWarrensPhysical), std::move(physical.text));
  const std::string physical_digest = sha256_hex(physical_file.bytes);
  presentation.set("physical", pin_value(physical_file));

  json::Value& assets = member(presentation, "assets");
  json::Array& placements = *member(presentation, "placements").as_array();
  std::string listed;
  for (std::size_t k = 0; k < kPlacements; ++k) {
    const std::string name = old_warrens_asset(k);
    assets.set(name, pin_value(put_file(pack, "old-warrens/models/" + std::to_string(k) + ".bin",
                                        model_bytes(9100 + static_cast<std::uint32_t>(k), 256))));
    placements.push_back(json::parse_value(placement(k)).value());
    // All 16 placements enter the scene, but only the first `listed_placements` are named in the
    // provenance; a value above 16 lists all 16.
    if (k < parts.listed_placements) listed += (listed.empty() ? "\"" : ",\"") + name + "\"";
  }
  std::string presentation_text = json::write_value(presentation) + "\n";
  replace_first(presentation_text, parts.presentation_from, parts.presentation_to);
  const PackFile presentation_file = put_file(pack, "old-warrens-presentation.json", std::move(presentation_text));

  // The totals are the predecessor's rows plus the appended ones: a record with 1 floor gives 842.
  std::string selection =
      "{\"schema\":\"velquor.v4.traversal-selection/1\",\"story\":\"E06-F03\",\"predecessor_physical_sha256\":\"" +
      predecessor_physical + "\",\"withdrawn\":{\"floors\":[],\"solids\":[]},\"kept_solid\":[],\"appended\":{\"floors\":" +
      std::to_string(kFloors) + ",\"solids\":" + std::to_string(kSolids) + "},\"totals\":{\"floors\":" +
      std::to_string(physical.floors) + ",\"solids\":" + std::to_string(physical.solids) +
      "},\"sources\":[],\"provenance\":[{\"captain_home\":{\"placements\":[" + listed + "],\"packet_sha256\":\"" +
      parts.packet_sha256 + "\"}}],\"art_adopted\":false}\n";
  replace_first(selection, parts.selection_from, parts.selection_to);
  const PackFile selection_file = put_file(pack, "old-warrens/selection.json", std::move(selection));

  // The root is still the moved chain's document here; push_root below replaces it.
  const PackFile predecessor = *find_file(pack, pack.root);
  std::string document = "{\"schema\":\"" + std::string(kTraversalSchema) + "\",\"predecessor\":" +
                         pin_json(predecessor) + ",\"presentation\":" + pin_json(presentation_file) +
                         ",\"selection\":" + pin_json(selection_file) + "}\n";
  // The era's digest is taken before `document` is moved into the pack.
  TraversalDigests digests{.era = sha256_hex(document),
                           .predecessor = sha256_hex(predecessor.bytes),
                           .presentation = sha256_hex(presentation_file.bytes),
                           .selection = sha256_hex(selection_file.bytes),
                           .physical = physical_digest};
  push_root(pack, "old-warrens-era.json", std::move(document));
  return digests;
}

ReferenceOldWarrens reference_old_warrens_pack() {
  Pack pack = reference_readiness_pack();
  TraversalDigests digests = add_old_warrens_era(pack);
  return ReferenceOldWarrens{std::move(pack), std::move(digests)};
}

std::string old_warrens_digests_header() {
  std::string row;
  const TraversalDigests d = reference_old_warrens_pack().digests;
  // The order of the digests is the order of the row's five entries in the generated header.
  for (const std::string* digest : {&d.era, &d.predecessor, &d.presentation, &d.selection, &d.physical}) {
    row += (row.empty() ? "\"" : ", \"") + *digest + "\"";
  }
  // The text has no includes of its own, so whatever it is appended to must already provide
  // std::array and std::string_view.
  return "\nnamespace kq::content::traversal::reference {\n\n"
         "// The Old Warrens era's row and the managed packet its provenance names.\n"
         "inline constexpr std::array<std::string_view, 5> kOldWarrensRow = {" + row + "};\n" +
         "inline constexpr std::string_view kManagedPacket = \"" + managed_packet_sha256() + "\";\n\n" +
         "}  // namespace kq::content::traversal::reference\n";
}

}  // namespace kq::content_pack
