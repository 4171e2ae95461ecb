#include "tools/content-pack/traversal_pack.h"

#include <algorithm>
#include <functional>

#include "kq/json/value.h"
#include "kq/json/writer.h"
#include "tools/content-pack/art_pack.h"
#include "tools/content-pack/expedition_pack.h"
#include "tools/content-pack/fields_document.h"
#include "tools/content-pack/needs_document.h"
#include "tools/content-pack/pack_json.h"

namespace kq::content_pack {

namespace {

constexpr const char* kSelectionSchema = "velquor.v4.traversal-selection/1";
constexpr std::size_t kClimbFaces = 45;
// The texts the reading era's provenance names by digest.
constexpr std::string_view kStationsRecord = "velquor crescent dice stations record/1";
constexpr std::string_view kBooksRecord = "velquor crescent dice books record/1";
constexpr std::string_view kGate = "velquor crescent dice reading gate/1";
// The text the domino era's provenance names the released domino sets by.
constexpr std::string_view kDominoesSets = "velquor inn tables dominoes sets/1";
// The texts the tabletop adoption names the released table sets and the reach banks' source by.
constexpr std::string_view kTabletopSets = "velquor inn tables tabletop sets/1";
constexpr std::string_view kReachSource = "velquor inn tables reach source/1";
constexpr std::string_view kBareTable = "tabletop.bare_table";

std::string text_member(const json::Value& object, std::string_view key) {
  const json::Value* member = object.find(key);
  return member != nullptr && member->as_text() != nullptr ? *member->as_text() : std::string();
}

void replace_first(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  const auto at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
}

std::string directory_of(std::string_view path) {
  const auto at = path.rfind('/');
  return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at));
}

std::string joined(std::string_view directory, std::string_view name) {
  return directory.empty() ? std::string(name) : std::string(directory) + "/" + std::string(name);
}

// The pack path of `path` given relative to `directory`, with "." and ".." taken out.
std::string pack_path(std::string_view directory, std::string_view path) {
  std::vector<std::string> parts;
  const std::string whole = joined(directory, path);
  std::size_t start = 0;
  while (start <= whole.size()) {
    const auto end = std::min(whole.find('/', start), whole.size());
    const std::string part = whole.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const auto& part : parts) out = joined(out, part);
  return out;
}

// `path` (of the pack) relative to `directory`, which holds it.
std::string relative_to(const std::string& path, const std::string& directory) {
  return directory.empty() ? path : path.substr(directory.size() + 1);
}

bool lies_in(const std::string& path, const std::string& directory) {
  return directory.empty() || (path.size() > directory.size() && path.starts_with(directory) &&
                               path[directory.size()] == '/');
}

// Every pin-shaped object below `value` (a text `path`, a `sha256` and `bytes`) gets the path
// `move` gives for its own.
void move_pins(json::Value& value, const std::function<std::string(const std::string&)>& move) {
  if (json::Array* array = value.as_array()) {
    for (json::Value& element : *array) move_pins(element, move);
    return;
  }
  json::Object* object = value.as_object();
  if (object == nullptr) return;
  json::Value* path = find_member(value, "path");
  if (path != nullptr && path->as_text() != nullptr && value.find("sha256") != nullptr &&
      value.find("bytes") != nullptr) {
    *path = json::Value(move(*path->as_text()));
  }
  for (auto& [name, member] : *object) move_pins(member, move);
}

// Every pin of `value`, given relative to directory `from`, made relative to directory `to`.
// A scene's pins must lie below its own directory: a file that does not is copied there, at its
// path below the top. A scene below `to` thus keeps its paths behind the directory between them
// ("w/" + path), as the comparisons that move a predecessor's pins expect.
void move_scene_pins(Pack& pack, json::Value& value, const std::string& from, const std::string& to) {
  move_pins(value, [&](const std::string& path) {
    const std::string file = pack_path(from, path);
    if (lies_in(file, to)) return relative_to(file, to);
    put_file(pack, joined(to, file), find_file(pack, file)->bytes);
    return file;
  });
}

// A file of an era's own scene: put at `path` below the scene's directory; gives its pin.
json::Value scene_file(Pack& pack, const std::string& directory, const std::string& path, std::string bytes) {
  json::Value pin = pin_in_order(put_file(pack, joined(directory, path), std::move(bytes)));
  *find_member(pin, "path") = json::Value(path);
  return pin;
}

// A physical record as the builder edits it: its floor and solid rows as texts, one per row,
// and every other member as a value (the rows' places hold 0). Splitting the rows off keeps the
// hundred thousand rows of a scene out of the value tree.
struct PhysicalRows {
  json::Value head;
  std::vector<std::string> floors;
  std::vector<std::string> solids;
};

// The rows of the compact array text that starts at `at` (its '['); `end` is set past its ']'.
std::vector<std::string> split_rows(std::string_view text, std::size_t at, std::size_t& end) {
  std::vector<std::string> rows;
  int depth = 0;
  std::size_t start = at;
  for (std::size_t i = at; i < text.size(); ++i) {
    if (text[i] == '[') {
      if (++depth == 2) start = i;
    } else if (text[i] == ']') {
      if (depth == 2) rows.emplace_back(text.substr(start, i + 1 - start));
      if (--depth == 0) {
        end = i + 1;
        break;
      }
    }
  }
  return rows;
}

PhysicalRows read_rows(std::string_view text) {
  PhysicalRows physical;
  std::string head(text);
  for (const auto& [key, rows] : {std::pair{"\"floors\":", &physical.floors}, std::pair{"\"solids\":", &physical.solids}}) {
    const std::size_t at = head.find(key) + std::string_view(key).size();
    std::size_t end = at;
    *rows = split_rows(head, at, end);
    head.replace(at, end - at, "0");
  }
  physical.head = parse_in_order(head);
  return physical;
}

std::string join_rows(const std::vector<std::string>& rows) {
  std::size_t size = 2;
  for (const auto& row : rows) size += row.size() + 1;
  std::string out;
  out.reserve(size);
  out += '[';
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i) out += ',';
    out += rows[i];
  }
  return out + ']';
}

std::string write_rows(const PhysicalRows& physical) {
  std::string head = json::write_value(physical.head);
  std::string out;
  for (const auto& [key, rows] : {std::pair{"\"floors\":0", &physical.floors}, std::pair{"\"solids\":0", &physical.solids}}) {
    const std::size_t at = head.find(key);
    out += head.substr(0, at + std::string_view(key).size() - 1) + join_rows(*rows);
    head.erase(0, at + std::string_view(key).size());
  }
  return out + head + "\n";
}

// Small triangles inside a 2 m cell each: the rows an era appends, laid out east from `east` in
// lines of 400 and north from `north`.
void append_rows(std::vector<std::string>& rows, std::size_t count, std::int32_t east, std::int32_t north,
                 std::int32_t up) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::string e = std::to_string(east + static_cast<std::int32_t>(i % 400) * 2000);
    const std::string e2 = std::to_string(east + static_cast<std::int32_t>(i % 400) * 2000 + 900);
    const std::string n = std::to_string(north + static_cast<std::int32_t>(i / 400) * 2000);
    const std::string n2 = std::to_string(north + static_cast<std::int32_t>(i / 400) * 2000 + 900);
    const std::string u = std::to_string(up);
    rows.push_back("[[" + e + "," + n + "," + u + "],[" + e2 + "," + n + "," + u + "],[" + e + "," + n2 + "," + u + "]]");
  }
}

std::string placement_text(std::string_view id, std::string_view asset, double x, double y, double z,
                           double yaw) {
  std::string out = "{\"id\":";
  json::append_string(out, id);
  out += ",\"asset\":";
  json::append_string(out, asset);
  const auto number = [](double v) { return json::write_value(json::Value(v)); };
  return out + ",\"position\":[" + number(x) + "," + number(y) + "," + number(z) + "],\"yaw\":" +
         number(yaw) + ",\"scale\":[1,1,1]}";
}

// The era an era follows, as the builder holds it while it derives the next one.
struct Scene {
  std::string directory;      // of the presentation; its pins are relative to it
  json::Value presentation;   // document order
  PhysicalRows physical;
  std::string physical_digest;
};

Scene root_scene(const Pack& pack) {
  const json::Value era = parse_in_order(find_file(pack, pack.root)->bytes);
  const std::string presentation_path =
      pack_path(directory_of(pack.root), text_member(*era.find("presentation"), "path"));
  Scene scene;
  scene.directory = directory_of(presentation_path);
  scene.presentation = parse_in_order(find_file(pack, presentation_path)->bytes);
  const std::string physical_bytes =
      find_file(pack, pack_path(scene.directory, text_member(*scene.presentation.find("physical"), "path")))->bytes;
  scene.physical = read_rows(physical_bytes);
  scene.physical_digest = sha256_hex(physical_bytes);
  return scene;
}

// The predecessor's scene as the start of the next: its pins made relative to `directory`.
Scene next_scene(Pack& pack, const Scene& before, const std::string& directory) {
  Scene next{directory, before.presentation, before.physical, before.physical_digest};
  move_scene_pins(pack, next.presentation, before.directory, directory);
  return next;
}

// A selection without withdrawals, kept solids or sources.
std::string selection_text(std::string_view story, const Scene& before, std::size_t appended_floors,
                           std::size_t appended_solids, const Scene& after, const std::string& provenance,
                           bool art_adopted, std::string_view withdrawn = "{\"floors\":[],\"solids\":[]}") {
  return std::string("{\"schema\":\"") + kSelectionSchema + "\",\"story\":\"" + std::string(story) +
         "\",\"predecessor_physical_sha256\":\"" + before.physical_digest + "\",\"withdrawn\":" +
         std::string(withdrawn) + ",\"kept_solid\":[],\"appended\":{\"floors\":" +
         std::to_string(appended_floors) + ",\"solids\":" + std::to_string(appended_solids) +
         "},\"totals\":{\"floors\":" + std::to_string(after.physical.floors.size()) + ",\"solids\":" +
         std::to_string(after.physical.solids.size()) + "},\"sources\":[],\"provenance\":" + provenance +
         ",\"art_adopted\":" + (art_adopted ? "true" : "false") + "}\n";
}

// Writes the era `name` from the scene `next` over the pack's root: its physical record and
// selection under "<name>/", its presentation in the scene's directory, the era document in the
// top directory. `parts` changes the texts first.
TraversalDigests write_era(Pack& pack, Scene next, const std::string& name, std::string selection,
                           const TraversalParts& parts, bool own_physical = true) {
  const PackFile predecessor = *find_file(pack, pack.root);
  if (parts.move_kept_solid) {
    json::Value row = parse_in_order(next.physical.solids[2000]);
    json::Value& east = (*(*row.as_array())[0].as_array())[0];
    east = east.as_u64() ? json::Value(*east.as_u64() + 1) : json::Value(*east.as_i64() + 1);
    next.physical.solids[2000] = json::write_value(row);
  }
  std::string physical_digest = next.physical_digest;
  if (own_physical) {
    const std::string physical = write_rows(next.physical);
    physical_digest = sha256_hex(physical);
    set_member(next.presentation, "physical", scene_file(pack, next.directory, name + "/physical.json", physical));
  }

  if (!parts.doors_from.empty()) {
    const std::string doors_path =
        pack_path(next.directory, text_member(*next.presentation.find("doors"), "path"));
    std::string doors = find_file(pack, doors_path)->bytes;
    replace_first(doors, parts.doors_from, parts.doors_to);
    set_member(next.presentation, "doors", scene_file(pack, next.directory, name + "/doors.json", doors));
  }
  std::string presentation = json::write_value(next.presentation);
  replace_first(presentation, parts.presentation_from, parts.presentation_to);
  if (!parts.presentation_extra.empty()) presentation.insert(presentation.rfind('}'), parts.presentation_extra);
  const PackFile presentation_file =
      put_file(pack, joined(next.directory, name + "-presentation.json"), presentation + "\n");

  replace_first(selection, parts.selection_from, parts.selection_to);
  const PackFile selection_file = put_file(pack, name + "/selection.json", std::move(selection));

  std::string era = "{\"schema\":\"velquor.v4.traversal-era/1\",\"predecessor\":" + pin_json(predecessor) +
                    ",\"presentation\":" + pin_json(presentation_file) + ",\"selection\":" +
                    pin_json(selection_file) + "}\n";
  TraversalDigests digests{.era = sha256_hex(era),
                           .predecessor = sha256_hex(predecessor.bytes),
                           .presentation = sha256_hex(presentation_file.bytes),
                           .selection = sha256_hex(selection_file.bytes),
                           .physical = physical_digest};
  push_root(pack, parts.era_path.empty() ? name + "-era.json" : parts.era_path, std::move(era));
  return digests;
}

// A first era of a branch over the expedition: `floors` and `solids` rows, the expedition's last
// rows withdrawn and `added` floors appended, every pin, placement and door kept.
TraversalDigests first_era(Pack& pack, const std::string& name, std::string_view story, std::size_t floors,
                           std::size_t solids, std::size_t added, const TraversalParts& parts) {
  const Scene before = root_scene(pack);
  Scene next = next_scene(pack, before, "");
  const std::size_t floor_count = before.physical.floors.size();
  const std::size_t solid_count = before.physical.solids.size();
  const std::size_t kept_floors = floors - added;
  next.physical.floors.resize(kept_floors);
  next.physical.solids.resize(solids);
  append_rows(next.physical.floors, added, -18000, 28000, 0);
  // The climb era above it needs the predecessor schema of a world without climb faces.
  set_member(next.physical.head, "schema", json::Value("velquor.v4.physical/2"));
  const auto range = [](std::size_t first, std::size_t last) {
    return first > last ? std::string("[]") : "[[" + std::to_string(first) + "," + std::to_string(last) + "]]";
  };
  const std::string withdrawn = "{\"floors\":" + range(kept_floors, floor_count - 1) +
                                ",\"solids\":" + range(solids, solid_count - 1) + "}";
  std::string selection = selection_text(story, before, added, 0, next, "[]", false, withdrawn);
  return write_era(pack, std::move(next), name, std::move(selection), parts);
}

// The ids of the inn's tables, in the order of the tables document.
std::vector<std::string> table_ids() {
  std::vector<std::string> ids;
  const json::Value tables = parse_in_order("[" + reference_table_placements() + "]");
  for (const json::Value& table : *tables.as_array()) {
    ids.push_back(text_member(table, "id"));
  }
  return ids;
}

// The digests of the fits of `section` (a map of fit name to a pin, or to a record of which
// `pin` names the pin) as a provenance `fits` object.
std::string fit_digests(const json::Value& section, std::string_view pin) {
  std::string out;
  for (const auto& [name, fit] : *section.as_object()) {
    const json::Value& file = pin.empty() ? fit : *fit.find(pin);
    out += (out.empty() ? "\"" : ",\"") + name + "\":\"" + text_member(file, "sha256") + "\"";
  }
  return "{" + out + "}";
}

// The fits of `section` as a provenance `fits` object of objects: for each fit, the digests of
// its pins named `pins`.
std::string fit_pin_digests(const json::Value& section, std::initializer_list<std::string_view> pins) {
  std::string out;
  for (const auto& [name, fit] : *section.as_object()) {
    std::string digests;
    for (const std::string_view pin : pins) {
      digests += (digests.empty() ? "\"" : ",\"") + std::string(pin) + "\":\"" +
                 text_member(*fit.find(pin), "sha256") + "\"";
    }
    out += (out.empty() ? "\"" : ",\"") + name + "\":{" + digests + "}";
  }
  return "{" + out + "}";
}

// The bow and the fishing rod at the pond, adopted with the water: their sections and
// provenance elements (each led by a comma).
std::string adopt_bow_and_fishing(Pack& pack, Scene& next) {
  json::Value bow = parse_in_order(reference_bow_art(pack));
  move_scene_pins(pack, bow, "", next.directory);
  json::Value fishing = parse_in_order(reference_fishing_art(pack));
  move_scene_pins(pack, fishing, "", next.directory);
  const std::string entries =
      ",{\"bow\":{\"approval\":\"M-17 (the bow at the butts)\",\"fits\":" +
      fit_pin_digests(*bow.find("fits"), {"weapon_bank", "item", "item_bank", "quiver"}) +
      "}},{\"fishing\":{\"approval\":\"M-25 (fishing the pond)\",\"fits\":" +
      fit_pin_digests(*fishing.find("fits"), {"bank", "rod", "rod_bank"}) + "}}";
  set_member(next.presentation, "bow", std::move(bow));
  set_member(next.presentation, "fishing", std::move(fishing));
  return entries;
}

// Adopts the inn's tables into `next`: the tabletop section (without the dominoes a later era
// gives it) with the rest section it needs, the bare table asset, and each dressed table of the
// scene shown as the bare table. Gives the provenance elements, each led by a comma.
std::string adopt_tables(Pack& pack, Scene& next) {
  json::Value rest = parse_in_order(reference_rest_art(pack));
  move_scene_pins(pack, rest, "", next.directory);
  json::Value tabletop = parse_in_order(reference_tabletop_art(pack));
  std::erase_if(*tabletop.as_object(), [](const json::Member& m) { return m.first == "dominoes"; });
  move_scene_pins(pack, tabletop, "", next.directory);

  json::Value& assets = *find_member(next.presentation, "assets");
  std::string bare;
  for (const ReferenceArtFile& file : reference_art_files()) {
    if (file.constant != "kBareTableSha256") continue;
    PackFile model = reference_art_file(file);
    json::Value pin = scene_file(pack, next.directory, model.path, std::move(model.bytes));
    bare = text_member(pin, "sha256");
    set_member(assets, kBareTable, std::move(pin));
  }
  const std::vector<std::string> tables = table_ids();
  std::string names;
  for (json::Value& placement : *find_member(next.presentation, "placements")->as_array()) {
    const std::string id = text_member(placement, "id");
    if (id != text_member(placement, "asset") || std::ranges::find(tables, id) == tables.end()) continue;
    set_member(placement, "asset", json::Value(kBareTable));
  }
  for (const std::string& id : tables) names += (names.empty() ? "\"" : ",\"") + id + "\"";

  const std::string entries =
      ",{\"rest\":{\"approval\":\"M-25 (rest at the inn)\",\"fits\":" + fit_digests(*rest.find("fits"), "bank") +
      "}},{\"tabletop\":{\"sets\":\"" + sha256_hex(kTabletopSets) + "\",\"reach_source\":\"" +
      sha256_hex(kReachSource) + "\",\"new_asset\":\"" + std::string(kBareTable) + "\",\"bare\":\"" + bare +
      "\",\"chess\":\"" + text_member(*tabletop.find("chess"), "sha256") + "\",\"placements\":[" + names +
      "],\"with_tableware\":\"" + sha256_hex(expedition_tableware()) + "\",\"fits\":" +
      fit_digests(*tabletop.find("reach"), "") + "}}";
  set_member(next.presentation, "rest", std::move(rest));
  set_member(next.presentation, "tabletop", std::move(tabletop));
  return entries;
}

// The crop fields and the needs of the hamlet, adopted with the water: the fields section and
// its plot asset, the needs section, and their provenance elements (each led by a comma). Gives
// the plot placements' ids, the placements that stand last in the scene.
struct FieldsAdoption {
  std::vector<std::string> plots;
  std::string entries;
};

FieldsAdoption adopt_fields(Pack& pack, Scene& next) {
  json::Value fields = parse_in_order(reference_fields_art(pack));
  move_scene_pins(pack, fields, "", next.directory);
  json::Value needs = parse_in_order(reference_needs_art(pack));
  move_scene_pins(pack, needs, "", next.directory);
  const std::string plot_asset = text_member(fields, "plot_asset");
  json::Value plot = *parse_in_order("{" + reference_scene_art_assets(pack) + "}").find(plot_asset);
  move_scene_pins(pack, plot, "", next.directory);
  const std::string plot_digest = text_member(plot, "sha256");
  set_member(*find_member(next.presentation, "assets"), plot_asset, std::move(plot));

  FieldsAdoption out;
  std::string placements;
  for (const json::Value& p : *fields.find("plots")->as_array()) {
    out.plots.push_back(text_member(p, "placement"));
    placements += (placements.empty() ? "\"" : ",\"") + out.plots.back() + "\"";
  }
  // The record the needs section is tied to, and the spring it draws from.
  const auto document = [](const unsigned char* data, std::size_t size) {
    return parse_in_order(std::string_view(reinterpret_cast<const char*>(data), size));
  };
  const json::Value fields_document = document(kFieldsDocument, sizeof kFieldsDocument);
  const json::Value needs_document = document(kNeedsDocument, sizeof kNeedsDocument);
  const std::string record = text_member(*fields_document.find("producer"), "sha256");
  std::string spring;
  for (const json::Value& place : *needs_document.find("drinking")->as_array()) {
    if (text_member(place, "kind") != "spring") continue;
    spring = "{\"placement\":\"" + text_member(place, "placement_id") +
             "\",\"approach\":" + json::write_value(*place.find("approach")) + "}";
    break;
  }
  out.entries = ",{\"fields\":{\"approval\":\"M-29 (the Furlong's fields)\",\"asset\":\"" + plot_asset +
                "\",\"plot_sha256\":\"" + plot_digest + "\",\"models\":" + fit_digests(*fields.find("models"), "") +
                ",\"fits\":" + fit_digests(*fields.find("fits"), "bank") + ",\"placements\":[" + placements +
                "]}},{\"needs\":{\"approval\":\"M-29 (drinking at the spring)\",\"fields_record_sha256\":\"" +
                record + "\",\"cup\":\"" + text_member(*needs.find("cup"), "sha256") + "\",\"fits\":" +
                fit_digests(*needs.find("fits"), "bank") + "}},{\"plots\":{\"record_sha256\":\"" + record +
                "\",\"spring_draw\":" + spring + "}}";
  set_member(next.presentation, "fields", std::move(fields));
  set_member(next.presentation, "needs", std::move(needs));
  return out;
}

// The smithy of the hamlet, adopted with the water: three placements of three assets of their
// own, each standing in a box of solids appended last, and the jory section of the smith at work.
struct ForgeAdoption {
  std::vector<std::string> placements;
  std::vector<std::string> solids;  // the boxes' triangles, in the order of `kForgeBoxes`
  std::string entries;              // provenance elements, each led by a comma
};

struct ForgeBox {
  std::string_view name;
  std::array<std::int32_t, 6> box;  // east and north bounds, then the floor and the top
};
constexpr std::array<ForgeBox, 3> kForgeBoxes = {{{"anvil", {40000, 50000, 41000, 50600, 0, 800}},
                                                  {"hearth", {42000, 50000, 43500, 51500, 0, 1200}},
                                                  {"bench", {44000, 50000, 46000, 50800, 0, 900}}}};

// The twelve triangles of a box's faces, in the order the water era's check derives them.
std::vector<std::string> box_rows(const std::array<std::int32_t, 6>& box) {
  const auto [ea, na, eb, nb, ua, ub] = box;
  const auto p = [](std::int32_t e, std::int32_t n, std::int32_t u) {
    return "[" + std::to_string(e) + "," + std::to_string(n) + "," + std::to_string(u) + "]";
  };
  const auto t = [](const std::string& a, const std::string& b, const std::string& c) {
    return "[" + a + "," + b + "," + c + "]";
  };
  return {t(p(ea, na, ua), p(eb, nb, ua), p(eb, na, ua)), t(p(ea, na, ua), p(ea, nb, ua), p(eb, nb, ua)),
          t(p(ea, na, ub), p(eb, na, ub), p(eb, nb, ub)), t(p(ea, na, ub), p(eb, nb, ub), p(ea, nb, ub)),
          t(p(ea, na, ua), p(eb, na, ua), p(eb, na, ub)), t(p(ea, na, ua), p(eb, na, ub), p(ea, na, ub)),
          t(p(eb, na, ua), p(eb, nb, ua), p(eb, nb, ub)), t(p(eb, na, ua), p(eb, nb, ub), p(eb, na, ub)),
          t(p(eb, nb, ua), p(ea, nb, ua), p(ea, nb, ub)), t(p(eb, nb, ua), p(ea, nb, ub), p(eb, nb, ub)),
          t(p(ea, nb, ua), p(ea, na, ua), p(ea, na, ub)), t(p(ea, nb, ua), p(ea, na, ub), p(ea, nb, ub))};
}

ForgeAdoption adopt_forge(Pack& pack, Scene& next, std::size_t first_solid) {
  ForgeAdoption out;
  json::Value& assets = *find_member(next.presentation, "assets");
  std::string boxes;
  std::string asset_digests;
  std::string placements;
  std::string appends;
  std::uint32_t seed = 7500;
  for (const ForgeBox& box : kForgeBoxes) {
    const std::string name = "forge." + std::string(box.name);
    json::Value pin = scene_file(pack, next.directory, "forge/" + std::string(box.name) + ".bin", model_bytes(seed++, 256));
    asset_digests += (asset_digests.empty() ? "\"" : ",\"") + name + "\":\"" + text_member(pin, "sha256") + "\"";
    set_member(assets, name, std::move(pin));
    out.placements.push_back("furlong:forge." + std::string(box.name));
    placements += (placements.empty() ? "\"" : ",\"") + out.placements.back() + "\"";
    std::string corners;
    for (const std::int32_t c : box.box) corners += (corners.empty() ? "" : ",") + std::to_string(c);
    boxes += (boxes.empty() ? "\"" : ",\"") + std::string(box.name) + "\":[" + corners + "]";
    const std::size_t start = first_solid + out.solids.size();
    for (std::string& row : box_rows(box.box)) out.solids.push_back(std::move(row));
    appends += ",{\"append\":\"solids\",\"role\":\"forge\",\"box\":\"" + std::string(box.name) +
               "\",\"appended\":[" + std::to_string(start) + "," + std::to_string(start + 12) + "]}";
  }
  json::Value jory = parse_in_order(reference_jory_art(pack));
  move_scene_pins(pack, jory, "", next.directory);
  std::string modules;
  for (const json::Value& module : *jory.find("modules")->as_array()) {
    modules += (modules.empty() ? "\"" : ",\"") + text_member(*module.find("model"), "sha256") + "\"";
  }
  out.entries = appends + ",{\"forge\":{\"approval\":\"M-29 (the Furlong's smithy)\",\"placements\":[" +
                placements + "],\"boxes\":{" + boxes + "},\"assets\":{" + asset_digests +
                "}}},{\"jory\":{\"approval\":\"M-29 (Jory at the anvil)\",\"bank\":\"" +
                text_member(*jory.find("bank"), "sha256") + "\",\"modules\":[" + modules + "]}}";
  set_member(next.presentation, "jory", std::move(jory));
  return out;
}

}  // namespace

TraversalDigests add_traversal_era(Pack& pack, const TraversalParts& parts) {
  return first_era(pack, "traversal", "first branch", 17910, 84529, 0, parts);
}

TraversalDigests add_branch_b_era(Pack& pack, const TraversalParts& parts) {
  return first_era(pack, "branch-b", "second branch", 18925, 84529, 18925 - 17910, parts);
}

TraversalDigests add_climb_era(Pack& pack, const TraversalParts& parts) {
  const Scene before = root_scene(pack);
  Scene next = next_scene(pack, before, before.directory);
  // Branch A's climb era adds two supports to its 17910 floors, branch B's takes its 18925 to
  // 19240.
  const std::size_t floors = before.physical.floors.size();
  const bool branch_a = floors == 17910;
  const std::string name = branch_a ? "climb-a" : "climb-b";
  const std::size_t supports = (branch_a ? 17912 : 19240) - floors;
  append_rows(next.physical.floors, supports, -18000, 32000, 0);
  json::Array faces;
  for (std::size_t k = 0; k < kClimbFaces; ++k) {
    const std::int32_t east = -18000 + static_cast<std::int32_t>(k) * 2000;
    faces.push_back(parse_in_order("{\"id\":\"" + name + "." + std::to_string(k) + "\",\"ladder\":false,\"a\":[" +
                          std::to_string(east) + ",27000],\"b\":[" + std::to_string(east + 1000) +
                          ",27000],\"foot\":0,\"top\":1500,\"facing_mdeg\":0,\"top_out\":true}"));
  }
  set_member(next.physical.head, "schema", json::Value("velquor.v4.physical/3"));
  set_member(next.physical.head, "climb", json::Value(std::move(faces)));
  const std::string provenance =
      "[{\"append\":\"floors\",\"role\":\"support\",\"appended\":[0," + std::to_string(supports) + "]}]";
  std::string selection = selection_text(branch_a ? "first branch climb" : "second branch climb", before,
                                         supports, 0, next, provenance, false);
  return write_era(pack, std::move(next), name, std::move(selection), parts);
}

TraversalDigests add_water_era(Pack& pack, const TraversalParts& parts) {
  constexpr std::size_t kFloors = 20210;
  constexpr std::size_t kSolids = 94239;
  constexpr std::size_t kAssets = 269;
  constexpr std::size_t kPlacements = 2209;
  const Scene before = root_scene(pack);
  Scene next = next_scene(pack, before, "tx/w");
  std::string adopted = adopt_bow_and_fishing(pack, next);
  adopted += adopt_tables(pack, next);
  const FieldsAdoption fields = adopt_fields(pack, next);
  const std::size_t floors = kFloors - before.physical.floors.size();
  const std::size_t solids = kSolids - before.physical.solids.size();
  constexpr std::size_t kForgeSolids = kForgeBoxes.size() * 12;
  append_rows(next.physical.floors, floors, -18000, 36000, 0);
  append_rows(next.physical.solids, solids - kForgeSolids, -18000, 44000, 300);
  const ForgeAdoption forge = adopt_forge(pack, next, solids - kForgeSolids);
  for (const std::string& row : forge.solids) next.physical.solids.push_back(row);
  // The pond lies far below every solid, so none reaches it.
  set_member(next.physical.head, "water",
             parse_in_order("[{\"id\":\"inn.pond\",\"surface_mm\":-10000,"
                   "\"polygon\":[[0,-4000],[1000,-4000],[1000,-3000],[0,-3000]]}]"));

  // The region's assets and placements.
  json::Value& assets = *find_member(next.presentation, "assets");
  const std::size_t added_assets = kAssets - assets.as_object()->size();
  std::string asset_names;
  for (std::size_t k = 0; k < added_assets; ++k) {
    const std::string asset = "inn." + std::to_string(k);
    set_member(assets, asset,
               scene_file(pack, next.directory, "water/models/" + std::to_string(k) + ".bin",
                          model_bytes(7000 + static_cast<std::uint32_t>(k), 128)));
    asset_names += (k ? ",\"" : "\"") + asset + "\"";
  }
  json::Array& placements = *find_member(next.presentation, "placements")->as_array();
  const std::size_t kept = placements.size();
  std::string placement_names;
  for (std::size_t k = 0; k < kPlacements - kept - forge.placements.size() - fields.plots.size(); ++k) {
    const std::string id = "inn.object." + std::to_string(k);
    placements.push_back(parse_in_order(placement_text(id, "inn." + std::to_string(k % added_assets),
                                              200.0 + static_cast<double>(k), 46.0, -3.0, 0.0)));
    placement_names += (k ? ",\"" : "\"") + id + "\"";
  }
  // The forge stands after the region, the crop plots last.
  for (std::size_t k = 0; k < forge.placements.size(); ++k) {
    placements.push_back(parse_in_order(placement_text(forge.placements[k], "forge." + std::string(kForgeBoxes[k].name),
                                              40.5 + 2.0 * static_cast<double>(k), 46.0, -50.5, 0.0)));
  }
  const std::string plot_asset = text_member(*next.presentation.find("fields"), "plot_asset");
  for (std::size_t k = 0; k < fields.plots.size(); ++k) {
    placements.push_back(parse_in_order(placement_text(fields.plots[k], plot_asset, 30.0 + 2.0 * static_cast<double>(k), 46.0,
                                              -60.0, 0.0)));
  }
  const std::string domain = json::write_value(*next.physical.head.find("domain"));
  const std::string provenance =
      "[{\"region\":{\"placements\":[" + placement_names + "],\"assets\":[" + asset_names + "],\"domain\":" + domain +
      "}},{\"append\":\"solids\",\"role\":\"region\",\"appended\":[0," + std::to_string(solids - kForgeSolids) +
      "]},{\"append\":\"floors\",\"role\":\"region\",\"appended\":[0," + std::to_string(floors) +
      "]}" + forge.entries + ",{\"append\":\"water\",\"appended\":[0,1],\"bed\":{\"solids\":[]}}" + adopted +
      fields.entries + "]";
  std::string selection = selection_text("the inn by the pond", before, floors, solids, next, provenance, true);
  return write_era(pack, std::move(next), "water", std::move(selection), parts);
}

std::array<ReadingStation, 2> reading_stations() {
  return {{{"crescent_dice.bookshelf", "reading/bookshelf.bin", 8001, 2504472, 480, {23.138, 42.31, -6.73},
            4.71238898038469},
           {"crescent_dice.lectern", "reading/lectern.bin", 8002, 2449548, 128, {26.4, 42.31, -2.1},
            1.5707963267948966}}};
}

namespace {

// The provenance digests, with `station_models` the digests of the stations' model files.
TraversalProvenance provenance_of(std::array<std::string, 2> station_models) {
  return {.station_models = std::move(station_models),
          .stations_record = sha256_hex(kStationsRecord),
          .books_record = sha256_hex(kBooksRecord),
          .gate = sha256_hex(kGate),
          .dominoes_sets = sha256_hex(kDominoesSets),
          .tabletop_sets = sha256_hex(kTabletopSets),
          .reach_source = sha256_hex(kReachSource),
          .tableware = sha256_hex(expedition_tableware())};
}

}  // namespace

TraversalProvenance traversal_provenance() {
  std::array<std::string, 2> station_models;
  const auto stations = reading_stations();
  for (std::size_t i = 0; i < stations.size(); ++i) {
    station_models[i] = sha256_hex(model_bytes(stations[i].seed, stations[i].bytes));
  }
  return provenance_of(std::move(station_models));
}

TraversalDigests add_reading_era(Pack& pack, const TraversalParts& parts) {
  const Scene before = root_scene(pack);
  Scene next = next_scene(pack, before, directory_of(before.directory));
  const auto stations = reading_stations();

  json::Value& assets = *find_member(next.presentation, "assets");
  json::Array& placements = *find_member(next.presentation, "placements")->as_array();
  std::array<std::string, 2> station_models;
  std::string entries;
  std::size_t first = 0;
  std::size_t index = 0;
  for (const ReadingStation& station : stations) {
    json::Value pin = scene_file(pack, next.directory, std::string(station.path), model_bytes(station.seed, station.bytes));
    station_models[index] = text_member(pin, "sha256");
    set_member(assets, station.placement, std::move(pin));
    placements.push_back(parse_in_order(placement_text(station.placement, station.placement, station.position[0],
                                              station.position[1], station.position[2], station.yaw)));
    append_rows(next.physical.solids, station.solids, -18000 + static_cast<std::int32_t>(index) * 400000, 60000, 500);
    entries += "{\"append\":\"solids\",\"role\":\"inn_pastimes\",\"appended\":[" + std::to_string(first) + "," +
               std::to_string(first + station.solids) + "],\"placement\":\"" + std::string(station.placement) +
               "\",\"model_sha256\":\"" + station_models[index] + "\"},";
    first += station.solids;
    ++index;
  }
  const TraversalProvenance digests = provenance_of(std::move(station_models));

  // The books section pins the reference files from the top directory.
  json::Value books = parse_in_order(reference_books_art(pack));
  move_scene_pins(pack, books, "", next.directory);
  set_member(next.presentation, "books", books);
  std::string items;
  for (const char* item : {"quill", "book", "letter"}) {
    items += ",\"" + std::string(item) + "\":\"" + text_member(*books.find("items")->find(item), "sha256") + "\"";
  }
  const std::string provenance =
      "[" + entries + "{\"stations\":{\"approval\":\"M-43 (inn pastimes)\",\"record\":\"" + digests.stations_record +
      "\",\"placements\":[\"" + std::string(stations[0].placement) + "\",\"" +
      std::string(stations[1].placement) + "\"],\"assets\":{\"" +
      std::string(stations[0].placement) + "\":\"" + digests.station_models[0] + "\",\"" +
      std::string(stations[1].placement) + "\":\"" + digests.station_models[1] +
      "\"}}},{\"books\":{\"approval\":\"M-52 (reading)\",\"record\":\"" + digests.books_record + "\",\"gate\":\"" +
      digests.gate + "\",\"fits\":" + json::write_value(*books.find("fits")) + items + "}}]";
  std::string selection = selection_text("E08-D01B", before, 0, first, next, provenance, true);
  return write_era(pack, std::move(next), "reading", std::move(selection), parts);
}

TraversalDigests add_domino_era(Pack& pack, const TraversalParts& parts) {
  const Scene before = root_scene(pack);
  Scene next = next_scene(pack, before, directory_of(before.directory));
  // The released dominoes model, in the tabletop section the reading era kept.
  std::string dominoes;
  if (json::Value* tabletop = find_member(next.presentation, "tabletop")) {
    for (const ReferenceArtFile& file : reference_art_files()) {
      if (file.constant != "kDominoesArtSha256") continue;
      PackFile model = reference_art_file(file);
      json::Value pin = scene_file(pack, next.directory, model.path, std::move(model.bytes));
      dominoes = text_member(pin, "sha256");
      set_member(*tabletop, "dominoes", std::move(pin));
    }
  }
  const std::string provenance = "[{\"dominoes\":{\"approval\":\"M-58 (docs/milestones.md): dominoes at the inn tables\","
                                 "\"sets\":\"" + sha256_hex(kDominoesSets) + "\",\"dominoes\":\"" + dominoes + "\"}}]";
  // The world stays the reading era's: the same physical record.
  return write_era(pack, std::move(next), "domino", selection_text("E06-S06", before, 0, 0, before, provenance, true),
                   parts, false);
}

ReferenceTraversal reference_traversal_pack() {
  ReferenceTraversal out{reference_expedition_pack(), {}, {}};
  Pack& pack = out.pack;
  const std::string expedition = pack.root;
  const auto add = [&](std::size_t row, TraversalDigests (*builder)(Pack&, const TraversalParts&)) {
    out.rows[row] = builder(pack, {});
    out.era_paths[row] = pack.root;
  };
  add(0, add_traversal_era);
  add(1, add_climb_era);
  // Branch B starts again from the expedition.
  pack.root = expedition;
  add(2, add_branch_b_era);
  add(3, add_climb_era);
  add(4, add_water_era);
  add(5, add_reading_era);
  add(6, add_domino_era);
  return out;
}

Pack reference_domino_pack() {
  Pack pack = reference_expedition_pack();
  for (const auto builder : {add_branch_b_era, add_climb_era, add_water_era, add_reading_era, add_domino_era}) {
    builder(pack, {});
  }
  return pack;
}

std::string reference_traversal_digests_header() {
  const ReferenceTraversal reference = reference_traversal_pack();
  const TraversalProvenance provenance = traversal_provenance();
  std::string out =
      "// Generated by reference-traversal-digests from the reference content builder; do not edit.\n"
      "#pragma once\n\n#include <array>\n#include <string_view>\n\n"
      "namespace kq::content::traversal::reference {\n\n"
      "// Per identity row: era, predecessor, presentation, selection and physical record; empty for\n"
      "// a row the reference content does not make.\n"
      "inline constexpr std::array<std::array<std::string_view, 5>, 8> kRows = {{\n";
  for (const auto& row : reference.rows) {
    out += "    {{";
    if (row) {
      for (const std::string* digest : {&row->era, &row->predecessor, &row->presentation, &row->selection, &row->physical}) {
        out += "\"" + *digest + "\", ";
      }
      out.resize(out.size() - 2);
    }
    out += "}},\n";
  }
  out += "}};\n\n";
  out += "inline constexpr std::array<std::string_view, 2> kStationModels = {\"" + provenance.station_models[0] +
         "\", \"" + provenance.station_models[1] + "\"};\n";
  out += "inline constexpr std::string_view kStationsRecord = \"" + provenance.stations_record + "\";\n";
  out += "inline constexpr std::string_view kBooksRecord = \"" + provenance.books_record + "\";\n";
  out += "inline constexpr std::string_view kGate = \"" + provenance.gate + "\";\n";
  out += "inline constexpr std::string_view kDominoesSets = \"" + provenance.dominoes_sets + "\";\n";
  out += "inline constexpr std::string_view kTabletopSets = \"" + provenance.tabletop_sets + "\";\n";
  out += "inline constexpr std::string_view kReachSource = \"" + provenance.reach_source + "\";\n";
  out += "inline constexpr std::string_view kTableware = \"" + provenance.tableware + "\";\n\n";
  out += "}  // namespace kq::content::traversal::reference\n";
  return out;
}

}  // namespace kq::content_pack
