#include "tools/content-pack/resupply_scene_pack.h"

#include "kq/json/value.h"
#include "tools/content-pack/resupply_pack.h"

namespace kq::content_pack {

namespace {

json::Value parse(const Pack& pack, const std::string& path) {
  return json::parse_value(find_file(pack, path)->bytes).value_or(json::Value());
}

json::Value pin_value(const PackFile& file) { return json::parse_value(pin_json(file)).value(); }

json::Value& member(json::Value& object, std::string_view key) {
  return const_cast<json::Value&>(*object.find(key));
}

std::int64_t number(const json::Value& v) {
  return v.as_i64() ? *v.as_i64() : static_cast<std::int64_t>(*v.as_u64());
}

// The triangle shifted by `east` and `north` millimetres.
json::Value shifted(const json::Value& triangle, std::int64_t east, std::int64_t north) {
  std::string text = "[";
  for (const json::Value& point : *triangle.as_array()) {
    const json::Array& p = *point.as_array();
    text += (text.size() > 1 ? ",[" : "[") + std::to_string(number(p[0]) + east) + "," +
            std::to_string(number(p[1]) + north) + "," + std::to_string(number(p[2])) + "]";
  }
  return json::parse_value(text + "]").value();
}

json::Value change(std::size_t index, const json::Value& before, const json::Value& after) {
  json::Value out{json::Object{}};
  out.set("index", static_cast<std::uint64_t>(index));
  out.set("before", before);
  out.set("after", after);
  return out;
}

// Sets each change's value after into `list`.
void apply(json::Value& list, const json::Value& changes) {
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
  json::Value routine = json::parse_value(resupply_routine_text()).value();
  json::Array& routes = *member(routine, "routes").as_array();
  json::Array detour;
  for (int i = 0; i < 6; ++i) detour.push_back(waypoint(3400 + 100 * i, 14400 + 100 * i));
  for (json::Value& route : routes) {
    const std::uint64_t id = *route.find("id")->as_u64();
    if (id != 7 && id != 8) continue;
    json::Array old = *route.find("waypoints")->as_array();
    json::Array points;
    if (id == 7) {
      points.push_back(old.front());
      points.insert(points.end(), detour.begin(), detour.end());
      points.push_back(old.back());  // the inn closes the detour
    } else {
      points.push_back(old.front());  // the inn opens it
      points.insert(points.end(), detour.rbegin(), detour.rend());
      points.insert(points.end(), old.begin(), old.end());
    }
    route.set("waypoints", std::move(points));
    route.set("version", static_cast<std::uint64_t>(2));
  }
  return json::write_value(routine) + "\n";
}

}  // namespace

std::string home6_revision_for(Pack& pack, const std::string& producer_pin) {
  json::Value physical = parse(pack, "resupply/physical.json");
  const json::Array& solids = *physical.find("solids")->as_array();
  const json::Array& floors = *physical.find("floors")->as_array();
  json::Array solid_changes;
  for (std::size_t i = solids.size() - 192; i < solids.size() - 8; ++i) {
    solid_changes.push_back(change(i, solids[i], shifted(solids[i], 5, 0)));
  }
  json::Array floor_changes;
  for (std::size_t i = floors.size() - 10; i < floors.size() - 2; ++i) {
    floor_changes.push_back(change(i, floors[i], shifted(floors[i], 0, 10)));
  }
  json::Value doors = parse(pack, "resupply/doors.json");
  json::Array door_changes;
  for (const json::Value& door : *doors.find("doors")->as_array()) {
    const std::uint64_t id = *door.find("id")->as_u64();
    if (id != 5 && id != 6) continue;
    const json::Array& leaf = *door.find("local_triangles")->as_array();
    json::Array triangles;
    for (std::size_t j = 1; j <= 10; ++j) triangles.push_back(change(j, leaf[j], shifted(leaf[j], 7, 0)));
    json::Value entry{json::Object{}};
    entry.set("id", id);
    entry.set("triangles", std::move(triangles));
    door_changes.push_back(std::move(entry));
  }
  const json::Value manifest = parse(pack, "resupply-presentation.json");
  json::Array models;
  for (std::size_t i = 0; i < home6_models().size(); ++i) {
    const std::string& name = home6_models()[i];
    json::Value entry{json::Object{}};
    entry.set("placement_id", name);
    entry.set("before", *manifest.find("assets")->find(name));
    entry.set("after", pin_value(put_file(pack, "models/home6/" + std::to_string(i) + ".v2.glb",
                                          model_bytes(200 + static_cast<std::uint32_t>(i), i == 0 ? 132 : 128))));
    models.push_back(std::move(entry));
  }
  json::Value revision{json::Object{}};
  revision.set("schema", "velquor.v4.home6-door-revision/1");
  revision.set("producer_manifest_sha256", producer_pin);
  revision.set("assets", std::move(models));
  revision.set("solids", std::move(solid_changes));
  revision.set("floors", std::move(floor_changes));
  revision.set("doors", std::move(door_changes));
  return json::write_value(revision);
}

void add_resupply_scene(Pack& pack, const std::string& revision_text, const std::string& era_path) {
  const std::string predecessor = pin_json(*find_file(pack, pack.root));
  const json::Value revision = json::parse_value(revision_text).value();

  json::Value physical = parse(pack, "resupply/physical.json");
  apply(member(physical, "solids"), *revision.find("solids"));
  apply(member(physical, "floors"), *revision.find("floors"));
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
    member(presentation, "assets").set(*model.find("placement_id")->as_text(), *model.find("after"));
  }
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
