/*
 * Builds JSON reference documents for greatsword animation fits of two bodies, and lays them as a
 * new root era over a base pack. The contract text is made first, from constant tables and
 * generated bytes, with placeholder pins where model files belong. The art text parses that
 * contract again and swaps the placeholders for pins of files it puts in the pack. Earlier
 * generations are chained by digest and embedded in a history document, so art, history and era
 * must be written in that order. Digests are taken over exact text, so a changed name, order or
 * number alters the pins that follow from it.
 */
#include "tools/content-pack/fitted_pack.h"

#include <array>
#include <bit>
#include <string_view>
#include <utility>

#include "tools/content-pack/traversal_pack.h"
#include "kq/json/base64.h"
#include "kq/json/value.h"

namespace kq::content_pack {

namespace {

using json::Array;
using json::Object;
using json::Value;

// A 32-bit float, held as the 64-bit float it widens to.
Value f32(double value) { return Value(static_cast<double>(static_cast<float>(value))); }

Value object(std::initializer_list<std::pair<std::string, Value>> members) {
  Value out{Object{}};
  for (const auto& [key, value] : members) out.set(key, value);
  return out;
}

Value texts(const std::vector<std::string>& names) {
  Array out;
  for (const auto& name : names) out.emplace_back(name);
  return Value(std::move(out));
}

Value pin_value(const std::string& path, const std::string& sha256, std::uint64_t bytes) {
  return object({{"path", Value(path)}, {"sha256", Value(sha256)}, {"bytes", Value(bytes)}});
}

// Digest and size come from the bytes as they are at the call; a file changed afterwards needs a
// new pin.
Value pin_value(const PackFile& file) {
  return pin_value(file.path, sha256_hex(file.bytes), file.bytes.size());
}

// Stands in the contract wherever a fit names a model file. fitted_art_text replaces it for the
// sword, the banks and the layer's bank; a further use in fit_value needs a replacement there too.
Value invariant_pin() { return pin_value("invariant", std::string(64, '0'), 0); }

// An affine transform: a rotation about the up axis by a quarter turn times `turns`, and a
// translation in the fourth column.
Value transform(int turns, double x, double y, double z) {
  // Cosine and sine of 0, 90, 180 and 270 degrees as exact whole numbers, so no trigonometric
  // rounding reaches the text.
  static constexpr std::array<std::array<double, 2>, 4> kTurn{{{1, 0}, {0, 1}, {-1, 0}, {0, -1}}};
  // With `turns` 3 this picks c = 0 and s = -1, so the first row is 0, 1, 0, x and the second -1,
  // 0, 0, y. The cast wraps a negative count, so -1 also selects entry 3.
  const auto [c, s] = kTurn[static_cast<std::size_t>(turns) % 4];
  const double rows[4][4] = {{c, -s, 0, x}, {s, c, 0, y}, {0, 0, 1, z}, {0, 0, 0, 1}};
  Array matrix;
  for (const auto& row : rows) {
    Array r;
    for (const double v : row) r.push_back(f32(v));
    matrix.emplace_back(std::move(r));
  }
  return Value(std::move(matrix));
}

// Gives 54 names: 16 listed ones, then 19 for each side. The order is part of the data, since
// fit_value writes the list and hashes it in this order. The list is built on the first call and
// the reference stays valid afterwards.
const std::vector<std::string>& joint_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out = {"pelvis",  "spine",   "head",    "spine.1", "spine.2",
                                    "neck",    "clavicle.L", "clavicle.R", "thigh.L", "thigh.R",
                                    "shin.L",  "shin.R",  "foot.L",  "foot.R",  "toe.L",
                                    "toe.R"};
    for (const char* side : {"L", "R"}) {
      for (const char* joint : {"upperarm", "forearm", "hand", "wrist_support"}) {
        out.push_back(std::string(joint) + "." + side);
      }
      // Three joints for each of five digits, such as "digit.thumb.1.L"; with the four arm joints
      // above, that makes the 19 of a side.
      for (const char* digit : {"thumb", "index", "middle", "ring", "pinky"}) {
        for (int k = 1; k <= 3; ++k) {
          out.push_back("digit." + std::string(digit) + "." + std::to_string(k) + "." + side);
        }
      }
    }
    return out;
  }();
  return names;
}

// One row of the binding table. `bank` has to match a name in Body::banks, because banks_value
// files the clip by that name; a clip with an unmatched bank would appear in the bindings but in
// no bank.
struct Clip {
  const char* name;
  const char* bank;
  const char* condition;
  bool looping;
  bool hold_last_pose;
};

// The 23 clip bindings, with the bank each comes from.
constexpr std::array<Clip, 23> kClips{{
    {"BeingHit", "core", "held", false, false},
    {"DieHeld", "held_defeat", "held", false, true},
    {"DieStowed", "stowed_defeat", "stowed", false, true},
    {"FallLoop", "air", "held", true, false},
    {"FloatSwim", "continuation", "stowed", true, false},
    {"GreatswordCancel", "core", "held", false, false},
    {"GreatswordDraw", "transfer", "readiness", false, true},
    {"GreatswordHold", "core", "held", true, false},
    {"GreatswordPrepare", "core", "held", false, true},
    {"GreatswordQuick", "core", "held", false, false},
    {"GreatswordReady", "core", "held", false, true},
    {"GreatswordRecover", "core", "held", false, false},
    {"GreatswordRelease", "core", "held", false, false},
    {"GreatswordStow", "transfer", "readiness", false, true},
    {"JumpAir", "air", "held", true, false},
    {"JumpLand", "air", "held", false, false},
    {"JumpLandHard", "air", "held", false, false},
    {"JumpLandSoft", "air", "held", false, false},
    {"Swim", "continuation", "stowed", true, false},
    {"TwoHandIdle", "carry", "held", true, false},
    {"TwoHandParry", "parry", "held", false, false},
    {"TwoHandRun", "carry", "held", true, false},
    {"TwoHandWalk", "carry", "held", true, false},
}};

// Durations run from 0.5 to 2 seconds in steps of 0.125 and repeat after 13 clips: index 12 gives
// 2.0, index 13 gives 0.5 again. They hang on the position in kClips, so inserting a row shifts
// the durations of the rows after it. Each value is exact as a 32-bit float.
double clip_seconds(std::size_t index) { return 0.5 + 0.125 * static_cast<double>(index % 13); }

// What sets one fit apart from the other. `inputs` pairs a name with a file of which only the size
// and digest reach the contract; its path is not written.
struct Body {
  std::string name;
  int family;
  bool playable;
  std::vector<std::string> banks;
  bool layer;
  std::vector<std::pair<std::string, PackFile>> inputs;
};

// Kept out of kClips and out of Body::banks, so the ordinary loops pass over it; fit_value,
// banks_value and fitted_art_text each add the layer separately.
constexpr std::string_view kLayerClip = "GreatswordWalkRunBridgeProbe";
constexpr std::string_view kLayerBank = "walk_run_bridge";

// Rebuilds both bodies, including a whole workday pack, on each call. The body names become the
// keys under `fits` and `banks` and part of the model paths.
std::vector<Body> bodies() {
  const std::vector<std::string> banks = {"air",    "carry", "continuation",  "core",    "held_defeat",
                                          "mount",  "parry", "stowed_defeat", "transfer"};
  Body female{"female_adult_thin", 3, false, banks, true, {}};
  female.banks.push_back("upright");
  for (int i = 0; i < 10; ++i) {
    const std::string name = "orla_module_0" + std::to_string(i);
    // Seeds 300 to 309 and sizes 1024 to 1600 make the ten modules differ; the motion below takes
    // the next seed, 310.
    female.inputs.push_back({name, {name, model_bytes(300 + i, 1024 + 64 * i)}});
  }
  female.inputs.push_back({"orla_motion", {"orla_motion", model_bytes(310, 2048)}});
  // The male fit was made from the pack's own body, motion and wrist gear.
  const Pack pack = reference_workday_pack();
  Body male{"male_adult_thin", 0, true, banks, false, {}};
  for (const auto& [name, path] : {std::pair{"bracers", "gear/bracers.worn.bin"},
                                   {"male_body", "models/body.bin"},
                                   {"male_motion", "models/motion.bin"},
                                   {"wrist_cuffs", "gear/wrist_cuffs.worn.bin"}}) {
    // The file is copied because `pack` ends with this function. All four paths must exist in the
    // workday pack, as the lookup is dereferenced unchecked.
    male.inputs.push_back({name, *find_file(pack, path)});
  }
  return {female, male};
}

// Cues keep the order given, with no sorting, so callers list them by rising time.
Value cue_list(std::initializer_list<std::pair<const char*, double>> cues) {
  Array out;
  for (const auto& [name, time] : cues) out.push_back(object({{"name", Value(name)}, {"time_normalized", f32(time)}}));
  return Value(std::move(out));
}

Value readiness() {
  // The item changes joint at 0.4375, the same time as the mount_detach cue, so the two numbers
  // have to move together. The two transforms repeat those of fit_value.
  const Value draw = object(
      {{"item_binding", object({{"visible_count", Value(std::uint64_t{1})},
                                {"from_joint", Value("spine")},
                                {"to_joint", Value("hand.R")},
                                {"switch_normalized", f32(0.4375)},
                                {"hand_to_tool", transform(1, 0.03125, -0.0625, 0.015625)},
                                {"spine_to_tool", transform(2, -0.125, 0.1875, 0.25)},
                                {"track_role", Value("greatsword.item")}})},
       {"events", cue_list({{"primary_reach_begin", 0.125},
                            {"primary_grasp", 0.3125},
                            {"mount_detach", 0.4375},
                            {"support_reach_begin", 0.5625},
                            {"both_grips_ready", 0.875}})}});
  // The reverse of the draw: the joints are swapped, and the switch at 0.5625 falls on the
  // mount_attach cue.
  const Value stow = object(
      {{"item_binding", object({{"visible_count", Value(std::uint64_t{1})},
                                {"from_joint", Value("hand.R")},
                                {"to_joint", Value("spine")},
                                {"switch_normalized", f32(0.5625)},
                                {"hand_to_tool", transform(1, 0.03125, -0.0625, 0.015625)},
                                {"spine_to_tool", transform(2, -0.125, 0.1875, 0.25)},
                                {"track_role", Value("greatsword.item")}})},
       {"events", cue_list({{"support_release", 0.1875}, {"mount_attach", 0.5625}, {"primary_release", 0.75}})}});
  return object({{"GreatswordDraw", draw}, {"GreatswordStow", stow}});
}

// Writes one body's fit with placeholder pins. Clip durations use the same index as banks_value,
// which keeps the two sections in agreement.
Value fit_value(const Body& body) {
  Value banks{Object{}};
  for (const auto& bank : body.banks) banks.set(bank, invariant_pin());
  Value bindings{Object{}};
  for (std::size_t i = 0; i < kClips.size(); ++i) {
    const Clip& clip = kClips[i];
    bindings.set(clip.name, object({{"source", Value(clip.bank)},
                                    {"clip", Value(clip.name)},
                                    {"duration_seconds", f32(clip_seconds(i))},
                                    {"looping", Value(clip.looping)},
                                    {"hold_last_pose", Value(clip.hold_last_pose)},
                                    {"condition", Value(clip.condition)}}));
  }
  Value inputs{Object{}};
  for (const auto& [name, file] : body.inputs) {
    inputs.set(name, object({{"bytes", Value(std::uint64_t{file.bytes.size()})},
                             {"sha256", Value(sha256_hex(file.bytes))}}));
  }
  // A body without a layer still gets the member, with a default value that fitted_art_text
  // recognises by is_null().
  Value layer;
  if (body.layer) {
    layer = object({{"bank", invariant_pin()},
                    {"clip", Value(kLayerClip)},
                    {"rotation_joints", texts({"upperarm.R", "upperarm.L", "forearm.R", "forearm.L", "hand.R",
                                               "hand.L", "wrist_support.R", "wrist_support.L"})},
                    {"duration_seconds", f32(1.0)}});
  }
  // The digest covers the body's name and the joint names joined by newlines, not any pose data.
  // Hashing the name keeps the two bodies apart although their joints are the same.
  std::string rest = "rest projection " + body.name;
  for (const auto& joint : joint_names()) rest += "\n" + joint;
  // Mirrors the second hand's offset: family 0 gets x = -0.25, the other body x = 0.25.
  const double side = body.family == 0 ? 1.0 : -1.0;
  return object({{"family", Value(std::uint64_t(body.family))},
                 {"playable", Value(body.playable)},
                 {"calibration_only", Value(!body.playable)},
                 {"sword_world", invariant_pin()},
                 {"banks", banks},
                 {"bindings", bindings},
                 {"hand_to_tool", transform(1, 0.03125, -0.0625, 0.015625)},
                 {"secondary_tool_to_hand", transform(3, -0.25 * side, 0.03125, 0.0)},
                 {"spine_to_tool", transform(2, -0.125, 0.1875, 0.25)},
                 {"readiness", readiness()},
                 {"layer", layer},
                 {"original_inputs", inputs},
                 {"joint_names", texts(joint_names())},
                 {"named_rest_projection_sha256", Value(sha256_hex(rest))}});
}

// Reference data of one animation bank: its rig and, per clip, the channels of a few joints.
Value bank_value(const Body& body, const std::string& bank, const std::vector<std::pair<std::string, double>>& clips) {
  static constexpr std::array<const char*, 6> kChannelJoints = {"pelvis", "spine", "hand.L", "hand.R",
                                                                "forearm.R", "wrist_support.R"};
  Value clip_values{Object{}};
  for (const auto& [clip, seconds] : clips) {
    Value channels{Object{}};
    for (const char* joint : kChannelJoints) {
      const std::string key = std::string(joint);
      // Only the pelvis counts as fixed: its rotation carries a digest and it gains a translation
      // channel. A clip therefore has seven channels, six rotations and one translation.
      const bool fixed = key == "pelvis";
      channels.set(key + "|rotation",
                   object({{"fixed_sha256", fixed ? Value(sha256_hex(body.name + bank + clip + key)) : Value()},
                           {"interpolation", Value("linear")}}));
      if (fixed) {
        channels.set(key + "|translation", object({{"fixed_sha256", Value()}, {"interpolation", Value("step")}}));
      }
    }
    // `duration_bits` is the bit pattern of the 32-bit float, so it compares exactly: 0.5 seconds
    // becomes 1056964608. The transfer bank holds the draw and stow clips, whose events
    // readiness() lists in the contract, hence its different authority. Looping and holding are
    // false throughout here; the values of kClips go into the bindings.
    clip_values.set(clip, object({{"channels", channels},
                                  {"duration_bits", Value(std::uint64_t{std::bit_cast<std::uint32_t>(static_cast<float>(seconds))})},
                                  {"events_authority", Value(bank == "transfer" ? "contract" : "none")},
                                  {"hold_last_pose", Value(false)},
                                  {"looping", Value(false)}}));
  }
  return object({{"rig_sha256", Value(sha256_hex("rig " + body.name))}, {"clips", clip_values}});
}

// Sorts the clips into their banks by name. A bank that no clip names, such as "mount" or
// "upright", is still written, with an empty `clips` object.
Value banks_value(const Body& body) {
  Value out{Object{}};
  for (const auto& bank : body.banks) {
    std::vector<std::pair<std::string, double>> clips;
    for (std::size_t i = 0; i < kClips.size(); ++i) {
      if (kClips[i].bank == bank) clips.push_back({kClips[i].name, clip_seconds(i)});
    }
    out.set(bank, bank_value(body, bank, clips));
  }
  if (body.layer) out.set(std::string(kLayerBank), bank_value(body, std::string(kLayerBank), {{std::string(kLayerClip), 1.0}}));
  return out;
}

}  // namespace

std::string fitted_contract_text() {
  Value fits{Object{}};
  Value banks{Object{}};
  for (const Body& body : bodies()) {
    fits.set(body.name, fit_value(body));
    banks.set(body.name, banks_value(body));
  }
  const Value contract = object(
      {{"schema", Value("velquor.v4.fitted-weapon-contract/1")}, {"fits", fits}, {"banks", banks}});
  return json::write_value(contract) + "\n";
}

// Keeps only the `fits` of the contract and fills in their pins, adding model files to `pack` as
// needed. The text is returned, not stored; the caller decides whether it becomes a pack file.
std::string fitted_art_text(Pack& pack, const std::string& directory, std::uint32_t seed) {
  Value contract = *json::parse_value(fitted_contract_text());
  Value fits = *contract.find("fits");
  // Each seed has 64 file seeds to itself. One call makes at most 22 files, 12 for the body with a
  // layer and 10 for the other, so seed 0 uses 500 to 521 and seed 1 starts at 564.
  std::uint32_t file_seed = 500 + 64 * seed;
  const auto file_pin = [&](const std::string& path, std::size_t size) {
    // A path already in the pack is pinned as it stands: `size` is ignored and no file seed is
    // used up.
    if (const PackFile* file = find_file(pack, path)) return pin_value(*file);
    return pin_value(put_file(pack, path, model_bytes(file_seed++, size)));
  };
  const std::string suffix = seed == 0 ? "" : "." + std::to_string(seed);
  for (auto& [name, fit] : *fits.as_object()) {
    const std::string base = directory + "/" + name + "/";
    fit.set("sword_world", file_pin(base + "sword" + suffix + ".bin", 384));
    Value banks = *fit.find("banks");
    // `pin` refers into the copy `banks`, which is why the copy has to be set back into the fit
    // afterwards.
    for (auto& [bank, pin] : *banks.as_object()) pin = file_pin(base + bank + suffix + ".bank", 256);
    fit.set("banks", banks);
    if (const Value* layer = fit.find("layer"); layer != nullptr && !layer->is_null()) {
      Value l = *layer;
      l.set("bank", file_pin(base + std::string(kLayerBank) + suffix + ".bank", 256));
      fit.set("layer", l);
    }
  }
  const Value art = object({{"schema", Value("velquor.v4.greatsword-art/1")},
                            {"candidate_sha256", Value(sha256_hex("candidate " + directory + suffix))},
                            {"fits", fits}});
  return json::write_value(art) + "\n";
}

std::string fitted_base64(std::string_view bytes) { return json::encode_base64(as_bytes(bytes)); }

Pack fitted_base_pack() { return reference_domino_pack(); }

namespace {

// The stable base document, built once per process.
const std::string& stable_base_bytes() {
  // The lambda returns the string by value, so the bytes outlive the pack they are read from.
  static const std::string bytes = [] {
    const Pack pack = fitted_base_pack();
    return find_file(pack, pack.root)->bytes;
  }();
  return bytes;
}

}  // namespace

std::string fitted_stable_base_sha256() { return sha256_hex(stable_base_bytes()); }

std::uint64_t fitted_stable_base_bytes() { return stable_base_bytes().size(); }

// Entries stand in the order of `generations`, oldest first as fitted_generations makes them.
// Base64 carries each document byte for byte, final newline included, so its digest can be checked
// after decoding.
std::string fitted_history_text(const std::vector<FittedGeneration>& generations) {
  Array entries;
  for (const auto& g : generations) {
    entries.push_back(object({{"art_base64", Value(fitted_base64(g.art))},
                              {"envelope_base64", Value(fitted_base64(g.envelope))}}));
  }
  const Value history = object({{"schema", Value("velquor.v4.fitted-weapon-history/1")}, {"entries", Value(std::move(entries))}});
  return json::write_value(history) + "\n";
}

std::string fitted_era1_text(const PackFile& base, const PackFile& art) {
  return "{\"schema\":\"velquor.v4.fitted-weapon-era/1\",\"predecessor\":" + pin_json(base) +
         ",\"art\":" + pin_json(art) + "}\n";
}

// `predecessor` is the text of the previous era, not a path. Only its digest is written here; the
// text itself travels in the history.
std::string fitted_era2_text(const PackFile& base, const std::string& predecessor, const PackFile& art,
                             const PackFile& history) {
  return "{\"schema\":\"velquor.v4.fitted-weapon-era/2\",\"base\":" + pin_json(base) +
         ",\"predecessor_sha256\":\"" + sha256_hex(predecessor) + "\",\"art\":" + pin_json(art) +
         ",\"history\":" + pin_json(history) + "}\n";
}

// Adds the generations' model files to `pack`, but not their art, history or era documents. Art
// and era texts are returned for embedding; a generation's own history survives only as a pin in
// its era.
std::vector<FittedGeneration> fitted_generations(Pack& pack, const PackFile& base, int count) {
  std::vector<FittedGeneration> out;
  for (int j = 0; j < count; ++j) {
    const std::string directory = "fitted/generation-" + std::to_string(j);
    // Starting from seed 1 leaves the unsuffixed file names of seed 0 out of the generations.
    const PackFile art{directory + "/art.json", fitted_art_text(pack, directory, static_cast<std::uint32_t>(j + 1))};
    std::string envelope;
    if (j == 0) {
      envelope = fitted_era1_text(base, art);
    } else {
      // `out` does not yet hold generation j, so its history has exactly the j earlier ones:
      // generation 2 embeds 0 and 1.
      const PackFile history{directory + "/history.json", fitted_history_text(out)};
      envelope = fitted_era2_text(base, out.back().envelope, art, history);
    }
    out.push_back({std::move(envelope), art.bytes});
  }
  return out;
}

void add_fitted_era(Pack& pack, int generations, const std::string& era_path) {
  // A copy, so that the base stays the old root's document while files are added and a new root is
  // pushed.
  const PackFile base = *find_file(pack, pack.root);
  const std::vector<FittedGeneration> earlier = fitted_generations(pack, base, generations);
  const PackFile art = put_file(pack, "fitted-art.json", fitted_art_text(pack));
  // Without earlier generations the era pins the base directly as its predecessor. `generations`
  // must not be negative, since the other path reads earlier.back() and needs at least one
  // element.
  if (generations == 0) {
    push_root(pack, era_path, fitted_era1_text(base, art));
    return;
  }
  // For two generations the history holds both, and the new era names the digest of generation 1's
  // era as its predecessor.
  const PackFile history = put_file(pack, "fitted/history.json", fitted_history_text(earlier));
  push_root(pack, era_path, fitted_era2_text(base, earlier.back().envelope, art, history));
}

Pack reference_fitted_pack(int generations) {
  Pack pack = fitted_base_pack();
  add_fitted_era(pack, generations);
  return pack;
}

}  // namespace kq::content_pack
