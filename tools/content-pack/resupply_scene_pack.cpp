/*
 * Builds the resupply scene era in two stages: it derives a door revision, a list of before and
 * after values, from a pack that has the resupply era, then applies that revision to the era's
 * documents and pushes a new root. The revision travels between the stages as JSON text, so a test
 * or a tool can supply or store it on its own. Making it also puts the revised models into the
 * pack, and the scene's presentation then pins them. The reference functions near the end run the
 * stages in the order needed: resupply era, revision, scene.
 */
#include "tools/content-pack/resupply_scene_pack.h"

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/json/value.h"
#include "tools/content-pack/hunt_pack.h"
#include "tools/content-pack/pack_json.h"
#include "tools/content-pack/resupply_pack.h"

namespace kq::content_pack {

namespace {

// A value not available as signed is read as unsigned; the value must be an integer, because the
// second result is dereferenced unchecked.
std::int64_t number(const json::Value& v) {
  return v.as_i64() ? *v.as_i64() : static_cast<std::int64_t>(*v.as_u64());
}

// The triangle shifted by `east` and `north` millimetres.
json::Value shifted(const json::Value& triangle, std::int64_t east, std::int64_t north) {
  // Height stays as it is. The length test tells the first point, which needs no comma, from later
  // ones.
  std::string text = "[";
  for (const json::Value& point : *triangle.as_array()) {
    const json::Array& p = *point.as_array();
    text += (text.size() > 1 ? ",[" : "[") + std::to_string(number(p[0]) + east) + "," +
            std::to_string(number(p[1]) + north) + "," + std::to_string(number(p[2])) + "]";
  }
  return json::parse_value(text + "]").value();
}

// Sets each change's value after into `list`.
void apply(json::Value& list, const json::Value& changes) {
  // Each index is used directly, so it must lie inside `list`; `before` is not consulted.
  for (const json::Value& c : *changes.as_array()) {
    (*list.as_array())[*c.find("index")->as_u64()] = *c.find("after");
  }
}

json::Value waypoint(std::int64_t east, std::int64_t north) {
  return json::parse_value("{\"position\":[" + std::to_string(east) + "," + std::to_string(north) + ",0]}").value();
}

// The routine with the inn detour: seven points ending at the inn on route 7 (version 2), the
// same seven from the inn on route 8 (version 2) before its old walk home.
std::string scene_routine() {
  // Starts from the resupply era's own routine text, so changes there carry over and only routes 7
  // and 8 differ.
  json::Value routine = json::parse_value(resupply_routine_text()).value();
  json::Array& routes = *member(routine, "routes").as_array();
  json::Array detour;
  // Six points from (3400, 14400) to (3900, 14900), each 100 mm further east and north, leading up
  // to the inn at (4000, 15000), which is the seventh.
  for (int i = 0; i < 6; ++i) detour.push_back(waypoint(3400 + 100 * i, 14400 + 100 * i));
  for (json::Value& route : routes) {
    const std::uint64_t id = *route.find("id")->as_u64();
    if (id != 7 && id != 8) continue;
    // A copy, because the route's waypoints are replaced below while the old points are still
    // being placed.
    json::Array old = *route.find("waypoints")->as_array();
    json::Array points;
    if (id == 7) {
      points.push_back(old.front());
      points.insert(points.end(), detour.begin(), detour.end());
      points.push_back(old.back());  // the inn closes the detour
    } else {
      points.push_back(old.front());  // the inn opens it
      points.insert(points.end(), detour.rbegin(), detour.rend());
      // The old walk is added whole, inn included, so the route leaves the inn, walks the detour
      // backwards and comes back to the inn before going home: 1 + 6 + 3 = 10 points. The door
      // action on the old middle point is kept.
      points.insert(points.end(), old.begin(), old.end());
    }
    route.set("waypoints", std::move(points));
    route.set("version", static_cast<std::uint64_t>(2));
  }
  return json::write_value(routine) + "\n";
}

// An object whose members keep the order they are given in (Value::set sorts them).
json::Value ordered(std::initializer_list<std::pair<const char*, json::Value>> members) {
  json::Object out;
  for (const auto& [key, value] : members) out.emplace_back(key, value);
  return json::Value(std::move(out));
}

// `index` and `after` are what apply uses; `before` records the value the row had when the
// revision was made.
json::Value ordered_change(std::size_t index, const json::Value& before, const json::Value& after) {
  return ordered({{"index", static_cast<std::uint64_t>(index)}, {"before", before}, {"after", after}});
}

// The revision's value and the pins of the revised models, which the producer manifest lists.
struct RevisionValue {
  // Complete except for the producer pin, which set_producer fills in once it is known.
  json::Value revision;
  json::Value producer_manifest;
};

// The authored shape: 184 solids from row 11993 to row 12720 (every fourth row, then the last
// two), floors 2900 to 2907, and ten triangles of each entry leaf moved east. The scene's solids
// and floors must reach past those rows (add_resupply_era fills them so).
RevisionValue revision_value(Pack& pack) {
  // Works on a pack that already has the resupply era, whose files it reads by fixed paths. It
  // also adds files to that pack, the four revised models, which is why the pack is not const.
  json::Value physical = parse(pack, "resupply/physical.json");
  const json::Array& solids = *physical.find("solids")->as_array();
  const json::Array& floors = *physical.find("floors")->as_array();
  std::vector<std::size_t> solid_rows;
  // The last of these rows is 11993 + 4 * 181 = 12717; the two appended rows bring the count to
  // 184.
  for (std::size_t i = 0; i < 182; ++i) solid_rows.push_back(11993 + 4 * i);
  solid_rows.insert(solid_rows.end(), {12718, 12720});
  json::Array solid_changes;
  for (std::size_t i : solid_rows) {
    // Rows past the end are skipped, so a smaller scene gives a shorter revision. Solids move 5 mm
    // east, floors 10 mm north.
    if (i < solids.size()) solid_changes.push_back(ordered_change(i, solids[i], shifted(solids[i], 5, 0)));
  }
  json::Array floor_changes;
  for (std::size_t i = 2900; i < 2908 && i < floors.size(); ++i) {
    floor_changes.push_back(ordered_change(i, floors[i], shifted(floors[i], 0, 10)));
  }
  json::Value doors = parse(pack, "resupply/doors.json");
  json::Array door_changes;
  for (const json::Value& door : *doors.find("doors")->as_array()) {
    const std::uint64_t id = *door.find("id")->as_u64();
    // Door 7 has a single triangle, so the indices 1 to 10 below exist only in the leaves of doors
    // 5 and 6.
    if (id != 5 && id != 6) continue;
    const json::Array& leaf = *door.find("local_triangles")->as_array();
    json::Array triangles;
    // The first and last of the 12 triangles stay put. Triangle 1, from 60 to 120 mm east in the
    // door's frame, moves to 67 to 127.
    for (std::size_t j = 1; j <= 10; ++j) triangles.push_back(ordered_change(j, leaf[j], shifted(leaf[j], 7, 0)));
    door_changes.push_back(ordered({{"id", id}, {"triangles", std::move(triangles)}}));
  }
  const json::Value manifest = parse(pack, "resupply-presentation.json");
  json::Array models;
  json::Value listed{json::Object{}};
  for (std::size_t i = 0; i < home6_models().size(); ++i) {
    const std::string& name = home6_models()[i];
    // The revised model gets a path of its own, so the earlier file stays in the pack for the
    // resupply era's pin.
    const json::Value after = pin_value(put_file(pack, "models/home6/" + std::to_string(i) + ".v2.glb",
                                                 model_bytes(200 + static_cast<std::uint32_t>(i), i == 0 ? 132 : 128)));
    models.push_back(ordered({{"placement_id", name}, {"before", *manifest.find("assets")->find(name)}, {"after", after}}));
    listed.set(name, after);
  }
  return {ordered({{"schema", "velquor.v4.home6-door-revision/1"},
                   {"producer_manifest_sha256", ""},
                   {"assets", std::move(models)},
                   {"solids", std::move(solid_changes)},
                   {"floors", std::move(floor_changes)},
                   {"doors", std::move(door_changes)}}),
          ordered({{"producer", "cloverhollow.bank_home_6"}, {"models", std::move(listed)}})};
}

void set_producer(json::Value& revision, const std::string& pin) {
  // Assigns to the existing member in place, because Value::set would sort the members and lose
  // the authored order.
  for (auto& [key, value] : *revision.as_object()) {
    if (key == "producer_manifest_sha256") value = pin;
  }
}

// The value as text with two-space indentation, every element and member on a line of its own,
// and `newline` between the lines.
void append_indented(std::string& out, const json::Value& value, std::size_t depth, std::string_view newline) {
  const std::string inner = std::string(newline) + std::string(2 * (depth + 1), ' ');
  const std::string outer = std::string(newline) + std::string(2 * depth, ' ');
  // Each line break is written before an element, so the text starts without one and the caller
  // adds the final one. Empty arrays and objects fall through to the last branch and stay on one
  // line.
  if (const json::Array* array = value.as_array(); array && !array->empty()) {
    out += '[';
    for (std::size_t i = 0; i < array->size(); ++i) {
      out += (i ? "," : "") + inner;
      append_indented(out, (*array)[i], depth + 1, newline);
    }
    out += outer + "]";
  } else if (const json::Object* object = value.as_object(); object && !object->empty()) {
    out += '{';
    for (std::size_t i = 0; i < object->size(); ++i) {
      out += (i ? "," : "") + inner;
      // The key is written as a JSON value so that it is quoted and escaped like any other string.
      json::append_value(out, json::Value((*object)[i].first));
      out += ": ";
      append_indented(out, (*object)[i].second, depth + 1, newline);
    }
    out += outer + "}";
  } else {
    json::append_value(out, value);
  }
}

}  // namespace

// For a producer pin chosen by the caller: the text is compact and no producer manifest is stored,
// though the revised models still go into the pack.
std::string home6_revision_for(Pack& pack, const std::string& producer_pin) {
  RevisionValue value = revision_value(pack);
  set_producer(value.revision, producer_pin);
  return json::write_value(value.revision);
}

Home6RevisionFiles reference_home6_revision(Pack& pack) {
  RevisionValue value = revision_value(pack);
  // The manifest must be stored before the revision is finished, since the revision holds the
  // digest of exactly these bytes, final newline included. The manifest names only the models, so
  // the two do not depend on each other in a circle.
  const PackFile& producer =
      put_file(pack, "models/home6/producer-manifest.json", json::write_value(value.producer_manifest) + "\n");
  Home6RevisionFiles out;
  out.producer_pin = hex_lower(sha256_digest(as_bytes(producer.bytes)));
  set_producer(value.revision, out.producer_pin);
  // The carriage returns and indentation change the text's bytes and digest but not its parsed
  // value, so add_resupply_scene gets the same changes from it.
  append_indented(out.text, value.revision, 0, "\r\n");
  out.text += "\r\n";
  return out;
}

Pack reference_resupply_pack() {
  std::string leaves = home6_door_solids();
  // The outer brackets are cut off, leaving a bare comma-separated run of triangles to hand to the
  // hunt pack.
  Pack pack = reference_hunt_pack(leaves.substr(1, leaves.size() - 2));
  // The doors path keeps its default, the workday's document, and `first_door_solid` stays 0, so
  // the leaves are taken to be the scene's first 25 solids.
  ResupplyBase base;
  base.presentation = "hunt-presentation.json";
  base.physical = "hunt/physical.json";
  add_resupply_era(pack, base);
  return pack;
}

Pack reference_resupply_scene_pack() {
  Pack pack = reference_resupply_pack();
  // Has to run before the scene is added: it puts in the models whose pins the scene's
  // presentation takes over.
  const Home6RevisionFiles revision = reference_home6_revision(pack);
  add_resupply_scene(pack, revision.text);
  return pack;
}

void add_resupply_scene(Pack& pack, const std::string& revision_text, const std::string& era_path) {
  // The resupply era must be the root at this point; push_root puts the scene above it at the end.
  const std::string predecessor = pin_json(*find_file(pack, pack.root));
  const json::Value revision = json::parse_value(revision_text).value();

  json::Value physical = parse(pack, "resupply/physical.json");
  apply(member(physical, "solids"), *revision.find("solids"));
  apply(member(physical, "floors"), *revision.find("floors"));
  // One text serves both the scene's floors and the added-floors document, so the two always list
  // the same triangles. They are appended behind the existing floors, which leaves the row numbers
  // of the revision valid.
  const std::string added = "[[[-4900,27000,0],[-4700,27000,0],[-4900,27200,0]]]";
  const json::Value added_floors = json::parse_value(added).value();
  for (const json::Value& floor : *added_floors.as_array()) {
    member(physical, "floors").as_array()->push_back(floor);
  }
  physical.set("schema", "velquor.v4.physical/2");
  const json::Value physical_pin =
      pin_value(put_file(pack, "resupply-scene/physical.json", json::write_value(physical) + "\n"));

  json::Value doors = parse(pack, "resupply/doors.json");
  for (const json::Value& entry : *revision.find("doors")->as_array()) {
    for (json::Value& door : *member(doors, "doors").as_array()) {
      // Doors are matched by id, not by position; a door without an entry keeps its triangles, and
      // an entry without a door changes nothing.
      if (*door.find("id")->as_u64() == *entry.find("id")->as_u64()) {
        apply(member(door, "local_triangles"), *entry.find("triangles"));
      }
    }
  }
  const json::Value doors_pin =
      pin_value(put_file(pack, "resupply-scene/doors.json", json::write_value(doors) + "\n"));

  json::Value presentation = parse(pack, "resupply-presentation.json");
  presentation.set("physical", physical_pin);
  for (const json::Value& model : *revision.find("assets")->as_array()) {
    // The pin is replaced under the same asset name, so the placements that refer to it need no
    // change.
    member(presentation, "assets").set(*model.find("placement_id")->as_text(), *model.find("after"));
  }
  // Here the presentation carries the doors pin itself, as the scene's era document has no member
  // for it.
  presentation.set("doors", doors_pin);
  const std::string presentation_pin =
      pin_json(put_file(pack, "resupply-scene-presentation.json", json::write_value(presentation) + "\n"));
  const std::string floors_pin = pin_json(put_file(pack, "resupply-scene/added-floors.json", added + "\n"));
  const std::string routine_pin = pin_json(put_file(pack, "private/orla-scene-routine.json", scene_routine()));
  push_root(pack, era_path,
            "{\"schema\":\"velquor.v4.resupply-scene/1\",\"predecessor\":" + predecessor +
                ",\"presentation\":" + presentation_pin + ",\"added_floors\":" + floors_pin +
                ",\"routine\":" + routine_pin + "}\n");
}

}  // namespace kq::content_pack
