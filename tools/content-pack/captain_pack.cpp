#include "tools/content-pack/captain_pack.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "kq/base/bytes.h"
#include "kq/json/float_text.h"
#include "kq/json/value.h"
#include "kq/json/writer.h"
#include "tools/content-pack/grounded_defeat_pack.h"
#include "tools/content-pack/old_warrens_pack.h"
#include "tools/content-pack/realm_calendar_document.h"

namespace kq::content_pack {

namespace {

using json::Value;

Value object(std::initializer_list<std::pair<std::string, Value>> members) {
  Value out{json::Object{}};
  for (const auto& [key, value] : members) out.set(key, value);
  return out;
}

Value array(std::initializer_list<Value> elements) { return Value(json::Array(elements)); }

Value pin_value(const PackFile& file) {
  return object({{"path", Value(file.path)},
                 {"sha256", Value(sha256_hex(file.bytes))},
                 {"bytes", Value(static_cast<std::uint64_t>(file.bytes.size()))}});
}

// Two-space indentation, one member or element per line, "key": value.
void append_pretty(std::string& out, const Value& value, int indent) {
  const std::string inner(static_cast<std::size_t>(indent + 2), ' ');
  const std::string outer(static_cast<std::size_t>(indent), ' ');
  if (const json::Object* members = value.as_object(); members != nullptr && !members->empty()) {
    out += "{\n";
    for (std::size_t i = 0; i < members->size(); ++i) {
      out += inner;
      json::append_string(out, (*members)[i].first);
      out += ": ";
      append_pretty(out, (*members)[i].second, indent + 2);
      out += i + 1 < members->size() ? ",\n" : "\n";
    }
    out += outer + "}";
  } else if (const json::Array* elements = value.as_array(); elements != nullptr && !elements->empty()) {
    out += "[\n";
    for (std::size_t i = 0; i < elements->size(); ++i) {
      out += inner;
      append_pretty(out, (*elements)[i], indent + 2);
      out += i + 1 < elements->size() ? ",\n" : "\n";
    }
    out += outer + "]";
  } else {
    json::append_value(out, value);
  }
}

std::string pretty(const Value& value) {
  std::string out;
  append_pretty(out, value, 0);
  out += '\n';
  return out;
}

// The document padded with spaces before its final line feed to `size` bytes.
std::string padded(std::string text, std::size_t size) {
  if (text.size() < size) text.insert(text.size() - 1, size - text.size(), ' ');
  return text;
}

struct ModelSpec {
  const char* path;
  std::size_t bytes;
};

constexpr std::array<ModelSpec, 11> kArt{{
    {"captain/appearance.glb", 6917476},
    {"captain/combat.glb", 465592},
    {"captain/hatchet.held.glb", 2250392},
    {"captain/hatchet.stowed.glb", 2250396},
    {"captain/hatchet.world.glb", 2250360},
    {"captain/sash.held.glb", 709984},
    {"captain/sash.stowed.glb", 709988},
    {"captain/sash.world.glb", 709984},
    {"captain/ring.held.glb", 1637668},
    {"captain/ring.stowed.glb", 1637672},
    {"captain/ring.world.glb", 1637672},
}};

// The halving files after the record: clips, remainder, head, torso, armL, armR (the cut is a
// document of its own).
constexpr std::array<ModelSpec, 6> kHalvingModels{{
    {"captain/halving/halving.glb", 374860},
    {"captain/halving/remainder.glb", 5261816},
    {"captain/halving/head.glb", 2344304},
    {"captain/halving/torso.glb", 580236},
    {"captain/halving/armL.glb", 2067044},
    {"captain/halving/armR.glb", 430652},
}};

constexpr std::string_view kRecordPath = "captain/halving/halving.json";
constexpr std::size_t kRecordBytes = 54981;
constexpr std::string_view kCutPath = "captain/halving/cut.json";
constexpr std::size_t kCutBytes = 20647;
constexpr std::string_view kRoutePath = "private/captain-route.json";
constexpr std::size_t kRouteBytes = 3146;

std::string cut_text() {
  json::Array planes;
  for (int i = 0; i < 4; ++i) {
    planes.push_back(object({{"normal_m", array({Value(0.0), Value(1.0), Value(0.0)})},
                             {"offset_m", Value(0.25 * i)}}));
  }
  return padded(pretty(object({{"schema", Value("velquor.painted_captain_halving/1/cut")},
                               {"planes", Value(std::move(planes))}})),
                kCutBytes);
}

// A piece's flight: 67 keys [tick, x, y, z, qx, qy, qz, qw], rising and falling, turning about
// the vertical axis with a unit rotation of exact binary fractions.
Value piece_value(std::string_view key, const PackFile& model, double side) {
  json::Array flight;
  for (int i = 0; i < 67; ++i) {
    const double t = i / 64.0;
    const double y = 1.0 + t * (2.0 - t);
    flight.push_back(array({Value(static_cast<double>(i)), Value(side * t), Value(y), Value(t / 2),
                            Value(0.0), Value(i % 2 == 0 ? 0.0 : 0.6), Value(0.0), Value(i % 2 == 0 ? 1.0 : 0.8)}));
  }
  const auto pose = [&](int i) {
    const json::Array& k = *flight[static_cast<std::size_t>(i)].as_array();
    return std::pair{array({k[1], k[2], k[3]}), array({k[4], k[5], k[6], k[7]})};
  };
  const auto [start_t, start_r] = pose(0);
  const auto [rest_t, rest_r] = pose(66);
  return object({{"glb", pin_value(model)},
                 {"node", Value("halving." + std::string(key))},
                 {"flight", Value(std::move(flight))},
                 {"start", object({{"tick", Value(0)}, {"translation", start_t}, {"rotation", start_r}})},
                 {"rest", object({{"tick", Value(66)}, {"translation", rest_t}, {"rotation", rest_r}})}});
}

Value vector3(double x, double y, double z) { return array({Value(x), Value(y), Value(z)}); }

Value clip_value(double seconds, int keys, int starts_at_tick) {
  return object({{"seconds", Value(seconds)},
                 {"keys", Value(keys)},
                 {"fps", Value(60)},
                 {"loop", Value(false)},
                 {"hold_last_pose", Value(true)},
                 {"starts_at_tick", Value(starts_at_tick)}});
}

Value mount_value(std::string_view joint, const std::array<std::array<double, 4>, 4>& rows) {
  json::Array matrix;
  for (const auto& row : rows) matrix.push_back(array({Value(row[0]), Value(row[1]), Value(row[2]), Value(row[3])}));
  return object({{"joint", Value(joint)}, {"matrix", Value(std::move(matrix))}});
}

Value item_value(const CaptainFiles& files, std::size_t first) {
  return object({{"held", pin_value(files.art[first])},
                 {"stowed", pin_value(files.art[first + 1])},
                 {"world", pin_value(files.art[first + 2])}});
}

}  // namespace

const CaptainFiles& captain_files() {
  static const CaptainFiles files = [] {
    CaptainFiles out;
    std::uint32_t seed = 7100;
    for (const ModelSpec& spec : kArt) out.art.push_back({spec.path, model_bytes(seed++, spec.bytes)});
    out.route = {std::string(kRoutePath), captain_route_text()};
    std::vector<PackFile> models;
    for (const ModelSpec& spec : kHalvingModels) models.push_back({spec.path, model_bytes(seed++, spec.bytes)});
    out.halving = {PackFile{std::string(kRecordPath), ""}, models[0], PackFile{std::string(kCutPath), cut_text()},
                   models[1], models[2], models[3], models[4], models[5]};
    out.halving[0].bytes = halving_record_text(out.art, out.halving);
    return out;
  }();
  return files;
}

std::string captain_art_study_sha256() { return sha256_hex("reference captain art study"); }

std::string captain_route_text() {
  const std::string_view calendar(reinterpret_cast<const char*>(kRealmCalendarDocument), sizeof kRealmCalendarDocument);
  json::Array knots;
  for (int i = 0; i <= 50; ++i) {
    const int north = i <= 28 ? 32000 - 12000 * i / 28 : 19000 - 21300 * (i - 29) / 21;
    knots.push_back(array({Value(-41000 + 3060 * i), Value(north), Value(28000 + 280 * i)}));
  }
  const Value route = object({
      {"schema", Value("velquor.v4.captain-route/1")},
      {"region_packet_sha256", Value(sha256_hex("reference captain region packet"))},
      {"route_source_sha256", Value(sha256_hex("reference captain route source"))},
      {"calendar_sha256", Value(sha256_hex(calendar))},
      {"body", object({{"half_width_mm", Value(280)},
                       {"clearance_height_mm", Value(2000)},
                       {"step_up_mm", Value(350)},
                       {"drop_mm", Value(650)},
                       {"wall_foot_allowance_mm", Value(120)}})},
      {"walk_mm_s", Value(1800)},
      {"knots_mm", Value(std::move(knots))},
  });
  // Compact knots keep the document under its released size.
  std::string text;
  json::append_value(text, route);
  text += '\n';
  return padded(std::move(text), kRouteBytes);
}

std::string halving_record_text(const std::vector<PackFile>& art, const std::vector<PackFile>& halving) {
  const Value record = object({
      {"schema", Value("velquor.painted_captain_halving/1/motion")},
      {"fit", Value("female_adult_thin")},
      {"identity", Value("Sorrel Snipwhistle, the Knife Captain")},
      {"scale", Value(1.0)},
      {"produced", Value(true)},
      {"reading", object({{"passed", Value(true)},
                          {"problems", Value(json::Array{})},
                          {"d6", object({{"limit_m", Value(1.2)}, {"pelvis_m", Value(0.75)}})}})},
      {"inputs", object({{"study", object({{"sha256", Value(captain_art_study_sha256())}})},
                         {"appearance", pin_value(art[0])},
                         {"bank", pin_value(art[1])},
                         {"hatchet_held", pin_value(art[2])},
                         {"hatchet_stowed", pin_value(art[3])}})},
      {"cut", pin_value(halving[2])},
      {"remainder", object({{"glb", pin_value(halving[3])},
                            {"final_pelvis", object({{"translation", vector3(0.5, 0.25, 0.5)}})}})},
      {"files", object({{"halving.glb", pin_value(halving[1])}})},
      {"pieces", object({{"head", piece_value("head", halving[4], 0.0)},
                         {"torso", piece_value("torso", halving[5], 0.5)},
                         {"armL", piece_value("armL", halving[6], -1.0)},
                         {"armR", piece_value("armR", halving[7], 1.0)}})},
      {"timeline", object({{"ticks_per_second", Value(60)},
                           {"ticks", object({{"cut", Value(0)},
                                             {"flight_end", Value(66)},
                                             {"wobble_end", Value(108)},
                                             {"faint", Value(110)},
                                             {"pool", Value(182)},
                                             {"end", Value(386)}})}})},
      {"clips", object({{"CaptainHalvedWalk", clip_value(1.8, 109, 0)},
                        {"CaptainHalvedFaint", clip_value(1.6, 97, 110)}})},
      {"clips18_append", array({Value("CaptainHalvedWalk"), Value("CaptainHalvedFaint")})},
      {"collection_anchor", object({{"position_m", vector3(0.0, 0.0, 0.0)}})},
      {"camera", object({{"anchor_m", vector3(0.0, 0.0, 0.0)},
                         {"parameters", object({{"distance_m", Value(3.5)},
                                                {"height_m", Value(1.75)},
                                                {"look_height_m", Value(1.0)},
                                                {"angle_radians", Value(-0.5)},
                                                {"orbit_radians", Value(1.25)},
                                                {"enter_seconds", Value(0.75)},
                                                {"return_seconds", Value(1.5)}})},
                         {"cut_look_m", vector3(0.0, 1.25, 0.0)},
                         {"settled_centre_m", vector3(0.25, 0.0, 0.25)},
                         {"settled_radius_m", Value(2.5)}})},
      {"emitter", object({{"joint", Value("spine")}, {"offset_m", vector3(0.0, 0.125, 0.0)}})},
      {"gear_partition", object({{"hatchet.held", object({{"piece", Value("armR")}, {"joint", Value("hand.R")}})}})},
      {"steps", array({object({{"action", Value("cut")}, {"tick", Value(0)}}),
                       object({{"effect", Value("vfx.finisher.blood_fountain")}, {"until_tick", Value(108)}}),
                       object({{"action", Value("mark")},
                               {"tick", Value(182)},
                               {"at_m", vector3(1.0, 0.0, 1.5)},
                               {"size", Value(0.8)}})})},
      {"effects", object({{"burst", object({{"n", Value(6)}, {"speed", Value(3.5)}})},
                          {"fountain", object({{"per_second", Value(40)}})},
                          {"card_budget", object({{"max_cards_per_moment", Value(8)},
                                                  {"marks", Value(1)},
                                                  {"lights", Value(1)}})}})},
  });
  // Compact, as the pipeline writes its records, padded to the released size.
  std::string text;
  json::append_value(text, record);
  text += '\n';
  return padded(std::move(text), kRecordBytes);
}

std::string captain_selection(const CaptainBase& base, bool halving) {
  const CaptainFiles& files = captain_files();
  Value era = object({
      {"schema", Value("velquor.v4.captain-era/1")},
      {"predecessor", object({{"path", Value("previous/manifest.json")},
                              {"sha256", Value(base.predecessor_sha256)},
                              {"bytes", Value(kCaptainPredecessorBytes)}})},
      {"physical_sha256", Value(base.physical_sha256)},
      {"art_study_sha256", Value(captain_art_study_sha256())},
      {"art", object({{"appearance", pin_value(files.art[0])},
                      {"motion", pin_value(files.art[1])},
                      {"hatchet", item_value(files, 2)},
                      {"sash", item_value(files, 5)},
                      {"ring", item_value(files, 8)},
                      {"held_mount", mount_value("hand.R", {{{0.07836368680000305, 0.034577712416648865, -0.9963250756263733, 0.06637123972177505},
                                                             {0.96917724609375, 0.2315065562725067, 0.08426281809806824, 0.08227106183767319},
                                                             {0.23356932401657104, -0.9722184538841248, -0.015370339155197144, -0.020069271326065063},
                                                             {0.0, 0.0, 0.0, 1.0}}})},
                      {"stowed_mount", mount_value("pelvis", {{{0.0, 0.0, 1.0, -0.07},
                                                               {0.3420201433256687, -0.9396926207859084, 0.0, 0.033393250340987196},
                                                               {0.9396926207859084, 0.3420201433256687, 0.0, 0.2078554042793065},
                                                               {0.0, 0.0, 0.0, 1.0}}})}})},
      {"route", pin_value(files.route)},
  });
  if (halving) {
    const std::vector<PackFile>& h = files.halving;
    era.set("halving", object({{"record", pin_value(h[0])},
                               {"clips", pin_value(h[1])},
                               {"cut", pin_value(h[2])},
                               {"remainder", pin_value(h[3])},
                               {"head", pin_value(h[4])},
                               {"torso", pin_value(h[5])},
                               {"arm_l", pin_value(h[6])},
                               {"arm_r", pin_value(h[7])}}));
  }
  return pretty(era);
}

namespace {

// The grounded defeat scene of the Old Warrens a captain selection stands on: the descriptor
// without a wall over the Old Warrens era, which lies below it at "previous/manifest.json".
Pack captain_predecessor_pack() { return reference_grounded_defeat_pack({.other_predecessor = true, .wall = false}); }

CaptainBase captain_base_of(const Pack& predecessor) {
  const std::string physical = "previous/" + std::string(kOldWarrensPhysical);
  return {pack_identity(predecessor), sha256_hex(find_file(predecessor, physical)->bytes)};
}

}  // namespace

CaptainBase reference_captain_base() {
  // Built once per process: the chain below takes a while to build.
  static const CaptainBase base = captain_base_of(captain_predecessor_pack());
  return base;
}

Pack reference_captain_pack(bool halving) {
  Pack pack = captain_predecessor_pack();
  const CaptainBase base = captain_base_of(pack);
  nest_pack(pack, "previous", "manifest.json");
  add_captain_era(pack, base, halving);
  return pack;
}

std::string captain_selections_header(const CaptainBase& base) {
  std::string out =
      "// Generated by the content pack builder from the reference captain files; do not edit.\n"
      "#pragma once\n\n#include <string_view>\n\nnamespace kq::content::captain {\n\n";
  const auto constant = [&](const char* name, const std::string& text) {
    out += "inline constexpr std::string_view ";
    out += name;
    out += " = R\"selection(" + text + ")selection\";\n";
  };
  constant("kAdmittedSelectionWithoutHalving", captain_selection(base, false));
  constant("kAdmittedSelectionWithHalving", captain_selection(base, true));
  out += "\n}  // namespace kq::content::captain\n";
  return out;
}

void add_captain_era(Pack& pack, const CaptainBase& base, bool halving, const std::string& era_path) {
  const std::filesystem::path dir = std::filesystem::path(era_path).parent_path();
  const auto at = [&](const std::string& path) { return (dir / path).generic_string(); };
  const CaptainFiles& files = captain_files();
  for (const PackFile& file : files.art) put_file(pack, at(file.path), file.bytes);
  put_file(pack, at(files.route.path), files.route.bytes);
  if (halving) {
    for (const PackFile& file : files.halving) put_file(pack, at(file.path), file.bytes);
  }
  push_root(pack, era_path, captain_selection(base, halving));
}

}  // namespace kq::content_pack
