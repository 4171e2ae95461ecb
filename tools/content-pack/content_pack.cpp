/*
 * Builds content packs in memory, as lists of files whose documents pin other files by path,
 * SHA-256 and byte length, and writes them to disk. A pin holds a digest, so a file must be final
 * before the document naming it is built: the builders work from the leaves upward, and the newest
 * document becomes the root. An era added later pins the former root as its predecessor, which
 * makes a chain. Supporting files go in just before the last entry, where the root stands. To
 * change a file after it has been pinned, the replace functions rewrite the pins up that chain.
 */
#include "tools/content-pack/content_pack.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <system_error>

#include "kq/base/error_text.h"
#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/json/writer.h"
#include "tools/files/output_file.h"

namespace kq::content_pack {

std::string sha256_hex(std::string_view bytes) { return hex_lower(sha256_digest(as_bytes(bytes))); }

namespace {

// The pin text of `file`, whose digest text is `sha256`.
std::string pin_json(const PackFile& file, std::string_view sha256) {
  // The key order and the lack of spaces matter beyond style: `repin` finds pins by searching
  // documents for this exact text. The digest comes in as a parameter so that `pin_texts` can hash
  // a file once for both of its forms.
  std::string out = "{\"path\":";
  json::append_string(out, file.path);
  out += ",\"sha256\":\"";
  out += sha256;
  out += "\",\"bytes\":";
  json::append_u64(out, file.bytes.size());
  out += '}';
  return out;
}

}  // namespace

std::string pin_json(const PackFile& file) { return pin_json(file, sha256_hex(file.bytes)); }

// One triangular floor with the spawn inside it: at north 0 the triangle spans east -2500 to 2500,
// well clear of the body's half width of 280. `workday_physical` searches this text for its
// "north" member, so that fragment must keep its exact spelling.
std::string smallest_physical() {
  return "{\"schema\":\"velquor.v4.physical/1\","
         "\"domain\":{\"east\":[-5000,5000],\"north\":[-5000,5000]},"
         "\"spawn\":[0,0,0],"
         "\"body\":{\"half_width_mm\":280,\"clearance_height_mm\":2000,\"step_up_mm\":400,"
         "\"drop_mm\":500,\"wall_foot_allowance_mm\":120},"
         "\"walk_mm_s\":1400,\"turn_millidegrees_s\":180000,\"held_expiry_ticks\":20,"
         "\"floors\":[[[-5000,-5000,0],[5000,-5000,0],[0,5000,0]]],"
         "\"solids\":[]}";
}

std::string model_bytes(std::uint32_t seed, std::size_t size) {
  // A small linear congruential sequence: the same bytes in every build and at every run.
  std::string bytes(size, '\0');
  // Unsigned 32-bit arithmetic wraps by definition, so the sequence does not depend on the
  // platform. Changing a constant here changes the bytes and thus the digest of each file made
  // from them, and of the documents that pin those files.
  std::uint32_t state = seed * 2654435761u + 1;
  for (char& c : bytes) {
    state = state * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a sequence repeat after very few steps.
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

// The parts are pasted in as raw JSON, with no escaping: a string part brings its own quotes, as
// in "\"workday\"", and `extra` is either empty or starts with its own comma. An empty part
// elsewhere would leave a key without a value.
std::string manifest_text(const ManifestParts& p) {
  return "{\"schema\":" + p.schema + ",\"scene\":" + p.scene + ",\"physical\":" + p.physical +
         ",\"body\":" + p.body + ",\"motion\":" + p.motion + ",\"fit\":" + p.fit +
         ",\"joints\":" + p.joints + ",\"clips\":" + p.clips +
         ",\"body_vertex_limit\":" + p.body_vertex_limit + ",\"assets\":" + p.assets +
         ",\"placements\":" + p.placements +
         ",\"source_assembly_sha256\":" + p.source_assembly_sha256 + p.extra + "}\n";
}

// Pins the caller left empty are filled from the three files pushed here, so the indexes 0, 1 and
// 2 below must follow the order of the pushes. A part already set is kept as it is. The manifest
// goes in last because it holds those digests and is the root.
Pack pack_with(std::string physical, ManifestParts parts) {
  Pack pack;
  pack.files.push_back({"physical.json", std::move(physical)});
  pack.files.push_back({"models/body.bin", model_bytes(1, 4096)});
  pack.files.push_back({"models/motion.bin", model_bytes(2, 2048)});
  if (parts.physical.empty()) parts.physical = pin_json(pack.files[0]);
  if (parts.body.empty()) parts.body = pin_json(pack.files[1]);
  if (parts.motion.empty()) parts.motion = pin_json(pack.files[2]);
  pack.root = "content.json";
  pack.files.push_back({pack.root, manifest_text(parts)});
  return pack;
}

Pack smallest_pack() { return pack_with(smallest_physical(), {}); }

// Stops at the first failure and returns its error; files written before it stay in place.
Status write_pack(const std::filesystem::path& directory, const Pack& pack) {
  for (const auto& file : pack.files) {
    const auto path = directory / file.path;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    // An existing directory is no error here: `create_directories` reports it through its return
    // value and leaves `ec` clear.
    if (ec) return fail(os_error(ec.value()));
    // A new file of its own, renamed over what is there: a link in its place is replaced, never
    // written through.
    KQ_TRY(tools::write_output(path, file.bytes, tools::Flush::no));
  }
  return ok();
}

bool write_if_changed(const std::filesystem::path& path, const std::string& bytes, std::string_view tool) {
  std::error_code error;
  // The error is not looked at, because a directory that could not be made shows up as a failed
  // write below. A bare file name has an empty parent, for which there is nothing to create.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
  // The generated file is a build's input: neither flushed nor, when unchanged, touched.
  const auto written = tools::write_output_if_changed(path, bytes, tools::Flush::no);
  if (!written) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(tool.size()), tool.data(),
                 written.error().text().c_str());
    return false;
  }
  return true;
}

// Exit codes: 2 for a wrong argument count, before `make` runs; 1 when the write fails; 0
// otherwise, also when the header was already up to date.
int write_generated_header(int argc, char** argv, std::string_view tool, std::string (*make)()) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %.*s HEADER\n", static_cast<int>(tool.size()), tool.data());
    return 2;
  }
  return write_if_changed(argv[1], make(), tool) ? 0 : 1;
}

// The pointer leads into `pack.files`, so it holds until a file is inserted or appended; null
// means no file has this path.
const PackFile* find_file(const Pack& pack, std::string_view path) {
  for (const auto& file : pack.files) {
    if (file.path == path) return &file;
  }
  return nullptr;
}

namespace {

// A path already present wins, whatever `seed` and `size` say, so an item can be built again for a
// later era without adding its files twice. The reference is good until the next insertion, which
// is why callers turn it into a pin at once.
const PackFile& add_file_once(Pack& pack, std::string path, std::uint32_t seed, std::size_t size) {
  if (const PackFile* file = find_file(pack, path)) return *file;
  // Keep the root document last.
  const auto at = pack.files.empty() ? pack.files.end() : pack.files.end() - 1;
  return *pack.files.insert(at, {std::move(path), model_bytes(seed, size)});
}

// Derives the seed from the path, so different items get different bytes without a table of seeds.
// "a" gives 17 * 31 + 97 = 624. The cast keeps the result the same where plain `char` is signed.
std::uint32_t text_seed(std::string_view text) {
  std::uint32_t seed = 17;
  for (const char c : text) seed = seed * 31 + static_cast<unsigned char>(c);
  return seed;
}

}  // namespace

// Adds the worn and world models to the pack as a side effect and returns the item's JSON, which
// pins both. The pack should already have its root, since the models are inserted before the last
// file.
std::string equipment_item(Pack& pack, std::string_view id, std::string_view label) {
  const std::string base = "gear/" + std::string(id);
  const std::string worn = pin_json(add_file_once(pack, base + ".worn.bin", text_seed(base), 512));
  const std::string world =
      pin_json(add_file_once(pack, base + ".world.bin", text_seed(base) + 1, 256));
  std::string out = "{\"id\":";
  json::append_string(out, id);
  out += ",\"label\":";
  json::append_string(out, label);
  out += ",\"slot\":\"wrists\",\"fit\":\"male_adult_thin\",\"hand_usage\":\"none\","
         "\"animation_family\":\"body\",\"hides_body_regions\":[],\"stats\":{},\"worn\":" +
         worn + ",\"world\":" + world + "}";
  return out;
}

std::string equipment_definitions(const std::vector<std::string>& items, std::string_view grants,
                                  int pack_capacity) {
  std::string out = "{\"schema\":\"velquor.v4.equipment-definitions/1\",\"pack_capacity\":" +
                    std::to_string(pack_capacity) + ",\"grants\":" + std::string(grants) +
                    ",\"items\":[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
  return out + "]}\n";
}

void add_equipment_era(Pack& pack, const std::string& era_path,
                       const std::string& definitions_path, std::string definitions) {
  // The root must name a file in the pack. Its pin is taken as text before the insertion, which
  // may move the files in memory. The definitions then go before the old root and the era after
  // it, so the new root is last again.
  const std::string predecessor = pin_json(*find_file(pack, pack.root));
  pack.files.insert(pack.files.end() - 1, {definitions_path, std::move(definitions)});
  const std::string equipment = pin_json(*find_file(pack, definitions_path));
  pack.files.push_back({era_path, "{\"schema\":\"velquor.v4.equipment-era/1\",\"predecessor\":" +
                                      predecessor + ",\"equipment\":" + equipment + "}\n"});
  pack.root = era_path;
}

// The definitions lie beside their eras: the equipment era resolves the gear pins of its
// definitions from its own folder, while a package's public closure resolves every pin from the
// folder of the document that holds it, and the two agree only there.
void add_reference_equipment_eras(Pack& pack) {
  // The same item text serves both eras: the second definitions repeat the bracers and grant 1
  // unchanged and add the cuffs with grant 2.
  const std::string bracers = equipment_item(pack, "bracers", "Painted leather bracers");
  add_equipment_era(pack, "equipment-1.json", "equipment-definitions-1.json",
                    equipment_definitions({bracers}, "[{\"grant_id\":1,\"definition\":\"bracers\"}]"));
  const std::string cuffs = equipment_item(pack, "wrist_cuffs", "Painted wrist cuffs");
  add_equipment_era(pack, "equipment-2.json", "equipment-definitions-2.json",
                    equipment_definitions({bracers, cuffs},
                                          "[{\"grant_id\":1,\"definition\":\"bracers\"},"
                                          "{\"grant_id\":2,\"definition\":\"wrist_cuffs\"}]"));
}

// Overwrites the bytes of an existing path but leaves pins of the old bytes alone; `replace_file`
// is the one that updates them. The returned reference lasts until the next insertion.
const PackFile& put_file(Pack& pack, const std::string& path, std::string bytes) {
  for (auto& file : pack.files) {
    if (file.path == path) {
      file.bytes = std::move(bytes);
      return file;
    }
  }
  const auto at = pack.files.empty() ? pack.files.end() : pack.files.end() - 1;
  return *pack.files.insert(at, {path, std::move(bytes)});
}

// Appends without looking for an existing `path`, so the path must be new to the pack: lookups
// return the first match.
void push_root(Pack& pack, const std::string& path, std::string bytes) {
  pack.files.push_back({path, std::move(bytes)});
  pack.root = path;
}

namespace {

// The texts a pin of `file` has in the pack's documents: the builder's own (pin_json), and the
// one of a pin written back from a generic value, whose keys come in byte order.
using PinTexts = std::array<std::string, 2>;
PinTexts pin_texts(const PackFile& file) {
  const std::string sha256 = sha256_hex(file.bytes);
  // Both texts are compact and their places in the array are fixed, so `repin` swaps form for form
  // and a document keeps its key order.
  std::string sorted = "{\"bytes\":";
  json::append_u64(sorted, file.bytes.size());
  sorted += ",\"path\":";
  json::append_string(sorted, file.path);
  sorted += ",\"sha256\":\"" + sha256 + "\"}";
  return {pin_json(file, sha256), std::move(sorted)};
}

bool holds_any(const std::string& text, const PinTexts& pins) {
  return std::ranges::any_of(pins, [&](const std::string& pin) { return text.find(pin) != std::string::npos; });
}

// Rewrites every `old_pins` text into its `new_pins` one in every file but `fixed`, and then
// the pins of each file so changed, up to the root. `fixed` is never rewritten, so a file whose
// new bytes hold its own pin, or the pin of a document that pins it, cannot make this loop.
void repin(Pack& pack, const std::string& fixed, const PinTexts& old_pins, const PinTexts& new_pins) {
  // The recursion edits bytes but adds no files, so the references held by outer calls stay valid.
  // A document may be rewritten more than once: new bytes for "gear/bracers.worn.bin" reach
  // "equipment-2.json" through "equipment-1.json", and again through
  // "equipment-definitions-2.json".
  for (PackFile& other : pack.files) {
    if (other.path == fixed || !holds_any(other.bytes, old_pins)) continue;
    // Taken before the edit, because the documents above still hold the pin of these old bytes.
    const PinTexts before = pin_texts(other);
    for (std::size_t form = 0; form < old_pins.size(); ++form) {
      const std::string& from = old_pins[form];
      const std::string& to = new_pins[form];
      // The search resumes behind the inserted text. The two lengths can differ, as when a size
      // goes from 999 to 1000 bytes.
      for (auto at = other.bytes.find(from); at != std::string::npos; at = other.bytes.find(from, at + to.size())) {
        other.bytes.replace(at, from.size(), to);
      }
    }
    repin(pack, fixed, before, pin_texts(other));
  }
}

}  // namespace

// Returns false and changes nothing when no file has this path. The old pins must be computed
// before the bytes are replaced, since they are what the other documents are searched for.
bool replace_file(Pack& pack, const std::string& path, std::string bytes) {
  PackFile* file = nullptr;
  for (auto& f : pack.files) {
    if (f.path == path) file = &f;
  }
  if (file == nullptr) return false;
  const PinTexts old_pins = pin_texts(*file);
  file->bytes = std::move(bytes);
  repin(pack, path, old_pins, pin_texts(*file));
  return true;
}

// Replaces the first occurrence of `from`; later ones stay. False means that the file or the text
// was not found, and the pack is then unchanged.
bool replace_in_file(Pack& pack, const std::string& path, std::string_view from, std::string_view to) {
  const PackFile* file = find_file(pack, path);
  if (file == nullptr) return false;
  std::string text = file->bytes;
  const auto at = text.find(from);
  if (at == std::string::npos) return false;
  return replace_file(pack, path, text.replace(at, from.size(), to));
}

namespace {

// The domain is stretched north to 30000 because the home station of `workday_definitions` lies at
// that edge.
std::string workday_physical() {
  std::string text = smallest_physical();
  const std::string from = "\"north\":[-5000,5000]";
  return text.replace(text.find(from), from.size(), "\"north\":[-5000,30000]");
}

std::string workday_doors() {
  std::string out = "{\"schema\":\"velquor.v4.workday-doors/1\",\"doors\":[";
  for (int k = 1; k <= 4; ++k) {
    // `placement_index` counts from 0 while ids count from 1, so the order must match
    // `door_placements`. Pivots are in millimetres as east, north, up; placements are in metres
    // with height second and north negated. Door 3 has its pivot at [3000,25000,0] and its
    // placement at [3,0,-25].
    out += (k > 1 ? "," : "") + std::string("{\"id\":") + std::to_string(k) +
           ",\"placement_index\":" + std::to_string(k - 1) + ",\"placement_id\":\"door_" +
           std::to_string(k) + "\",\"owner_cell\":1,\"pivot_enu_mm\":[" + std::to_string(1000 * k) +
           ",25000,0],\"closed_yaw_millidegrees\":0,\"open_delta_millidegrees\":90000,"
           "\"local_triangles\":[[[0,0,0],[900,0,0],[0,0,2000]]]}";
  }
  return out + "]}\n";
}

std::string door_placements() {
  std::string out = "[";
  for (int k = 1; k <= 4; ++k) {
    out += (k > 1 ? "," : "") + std::string("{\"id\":\"door_") + std::to_string(k) +
           "\",\"asset\":\"door\",\"position\":[" + std::to_string(k) +
           ",0,-25],\"yaw\":0,\"scale\":[1,1,1]}";
  }
  return out + "]";
}

// Shared by the offers document and the workday definitions, so the two hold identical text. Its
// ids refer to the definitions: provider 3 is the actor, price 2 is the coin and goods 3 the
// arrow, so ten arrows cost one coin.
constexpr const char* kWorkdayOffer =
    "{\"id\":1,\"semantic_id\":\"offer.arrows\",\"label\":\"Arrows\",\"revision\":1,"
    "\"provider\":3,\"price_definition\":2,\"price_quantity\":1,\"goods_definition\":3,"
    "\"goods_quantity\":10}";

// The outfitter serves at the market station, where the compiled-in service hours keep its
// counter.
std::string workday_definitions() {
  auto route = [](int id, const char* from, int f, const char* to, int t, const char* action) {
    return "{\"id\":" + std::to_string(id) + ",\"version\":1,\"from\":" + std::to_string(f) +
           ",\"to\":" + std::to_string(t) + ",\"waypoints\":[{\"position\":" + from +
           ",\"door_action\":" + action + "},{\"position\":" + to + "}]}";
  };
  const char* home = "[0,30000,0]";
  const char* counter = "[0,10000,0]";
  const char* yard = "[4000,25000,0]";
  // The phases pair a start with a station and run 1, 3, 2, 3, 1; the four routes cover exactly
  // these moves in that order. The route ends repeat the station positions, so moving a station
  // means changing both. The customer approach reaches north to 19999, which takes in the counter
  // at 10000 and leaves out the yard at 25000.
  return "{\"schema\":\"velquor.v4.workday-definitions/1\",\"actor\":{\"id\":3,"
         "\"semantic_id\":\"lowen_hemlock\",\"initial_position\":[0,30000,0],"
         "\"initial_facing_millidegrees\":0,\"home_station\":1,\"role\":\"cloverhollow_outfitter\"},"
         "\"calendar_offset\":0,\"phases\":[[0,1],[108000,3],[151200,2],[388800,3],[432000,1]],"
         "\"stations\":[[1,\"home\",[0,30000,0]],[2,\"work_market\",[0,10000,0]],"
         "[3,\"yard\",[4000,25000,0]]],\"routes\":[" +
         route(1, home, 1, yard, 3, "{\"doors\":[3],\"open\":true}") + "," +
         route(2, yard, 3, counter, 2, "null") + "," + route(3, counter, 2, yard, 3, "null") + "," +
         route(4, yard, 3, home, 1, "null") +
         "],\"commodities\":[[2,\"item.coin\",3],[3,\"item.arrow\",20]],"
         "\"seeds\":[[1,2,2],[2,2,1],[3,3,20]],\"offer\":" + kWorkdayOffer +
         ",\"service_station\":2,\"customer_approach\":[[-1000,1000],[0,19999],[0,2000]]}\n";
}

}  // namespace

void add_workday_era(Pack& pack, const std::string& era_path) {
  // The pack must already hold both body models and "equipment-definitions-2.json", as it does
  // after `smallest_pack` and `add_reference_equipment_eras`. The current root is pinned first, as
  // the predecessor; the files added below go in before it.
  const std::string predecessor = pin_json(*find_file(pack, pack.root));
  const std::string physical = pin_json(put_file(pack, "workday/physical.json", workday_physical()));
  const std::string door = pin_json(put_file(pack, "workday/door.bin", model_bytes(40, 64)));
  const std::string doors = pin_json(put_file(pack, "workday/doors.json", workday_doors()));
  ManifestParts parts;
  parts.schema = "\"velquor.v4.workday-presentation/1\"";
  parts.scene = "\"workday\"";
  parts.physical = physical;
  parts.body = pin_json(*find_file(pack, "models/body.bin"));
  parts.motion = pin_json(*find_file(pack, "models/motion.bin"));
  parts.assets = "{\"door\":" + door + "}";
  parts.placements = door_placements();
  parts.extra = ",\"doors\":" + doors;
  // Built after the physical record, the door model and the doors document, whose pins it carries.
  const std::string presentation =
      pin_json(put_file(pack, "workday-presentation.json", manifest_text(parts)));
  const std::string equipment = pin_json(*find_file(pack, "equipment-definitions-2.json"));
  const std::string offers = pin_json(put_file(
      pack, "workday-offers.json",
      std::string("{\"schema\":\"velquor.v4.workday-offers/1\",\"offers\":[") + kWorkdayOffer + "]}\n"));
  const std::string definitions =
      pin_json(put_file(pack, "workday-definitions.json", workday_definitions()));
  pack.files.push_back({era_path, "{\"schema\":\"velquor.v4.workday-era/1\",\"predecessor\":" +
                                      predecessor + ",\"presentation\":" + presentation +
                                      ",\"equipment\":" + equipment + ",\"offers\":" + offers +
                                      ",\"definitions\":" + definitions + "}\n"});
  pack.root = era_path;
}

Pack reference_workday_pack() {
  Pack pack = smallest_pack();
  add_reference_equipment_eras(pack);
  add_workday_era(pack);
  return pack;
}

// The digest of the root stands for the whole pack as far as its pins reach, since a changed file
// changes each pin above it. The result is empty when no file has the root's path.
std::string pack_identity(const Pack& pack) {
  for (const auto& file : pack.files) {
    if (file.path == pack.root) return sha256_hex(file.bytes);
  }
  return {};
}

}  // namespace kq::content_pack
