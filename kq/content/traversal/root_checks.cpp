/*
 * Decides for each kind of content whether a new era may follow its predecessor: a root either
 * stays as it was or is adopted, under the adoption flag and with a single provenance entry that
 * agrees with the new content. Added placements sit behind the predecessor's in the order region,
 * forge, fields, so the region and forge checks subtract the blocks behind them to find their own.
 * The root checks answer yes or no and leave the wording of a refusal to the caller. The climb
 * check stands apart: it returns a status and ties appended floors to solids already held.
 */
#include "kq/content/traversal/root_checks.h"

#include <algorithm>
#include <unordered_set>

#include "kq/content/needs/needs.h"
#include "kq/content/fields/fields.h"
#include "kq/content/tables/tables.h"

namespace kq::content::traversal {

namespace {

constexpr std::string_view kBowCode = "M-17";
// Covers the rest and the fishing root; the forge code below serves jory, forge, fields and needs.
constexpr std::string_view kRestCode = "M-25";
constexpr std::string_view kForgeCode = "M-29";
// Compared as the whole approval text, while the other codes need only begin it.
constexpr std::string_view kInnDoorsCode = "M-26";
// The one asset the tabletop root adds; a predecessor that already has it refuses.
constexpr std::string_view kBareTable = "tabletop.bare_table";

// Two sections count as the same if they serialise to the same bytes, so a field the serialiser
// writes is compared without being named here.
template <class Art>
std::string encoded(void (*serialize)(std::string&, const Art&), const Art& art) {
  std::string out;
  serialize(out, art);
  return out;
}

// The common shape: absent stays absent with no entries, present stays byte-identical (entries
// ignored), new only with the flag, one entry and the root's own adoption rule.
template <class Art, class Adopt>
bool art_root(const std::optional<Art>& before, const std::optional<Art>& after, bool adoption,
              const Selection& s, std::string_view key, void (*serialize)(std::string&, const Art&),
              Adopt&& adopt) {
  const auto entries = entries_carrying(s, key);
  // A section cannot be dropped: present before and absent now answers false, as does an entry
  // that announces a section the manifest lacks.
  if (!after) return !before && entries.empty();
  if (before) return encoded(serialize, *before) == encoded(serialize, *after);
  // The count is tested ahead of front(), which must not be called on an empty list.
  return adoption && entries.size() == 1 && adopt(*entries.front(), *after);
}

// The entry's fits object against a name-keyed map: the same count, and every name present with
// a value the rule accepts.
template <class Map, class Rule>
bool fits_match(const json::Value& fits, const Map& map, Rule&& rule) {
  const json::Object* object = fits.as_object();
  // Equal counts together with every map name found leave no room for a foreign name: {a, c}
  // against a map of a and b has the right size but fails on b. A value that is not an object
  // fails even against an empty map.
  if (object == nullptr || object->size() != map.size()) return false;
  for (const auto& [name, fit] : map) {
    const json::Value* found = fits.find(name);
    if (found == nullptr || !rule(*found, fit)) return false;
  }
  return true;
}

bool names_digest(const json::Value& value, const FilePin& pin) { return is_text(value, pin.sha256); }

// For fits whose entry value is simply the digest of their bank, as in rest, fields and needs.
bool bank_rule(const json::Value& value, const auto& fit) { return names_digest(value, fit.bank); }

std::size_t count_carrying(const Selection& s, std::string_view key) {
  return entries_carrying(s, key).size();
}

// How many placements the entry lists, or 0 without such an entry or list, so that the callers
// reserve no room for a block that is not there.
std::uint64_t block_size(const Selection& s, std::string_view key) {
  const json::Value* entry = single_entry(s, key);
  if (entry == nullptr) return 0;
  const json::Array* placements = member(*entry, "placements").as_array();
  return placements == nullptr ? 0 : placements->size();
}

// The pointer leads into the manifest's own map and lasts no longer than that entry does.
const FilePin* find_asset(const Manifest& m, std::string_view name) {
  const auto it = m.assets.find(std::string(name));
  return it == m.assets.end() ? nullptr : &it->second;
}

// Placement `index` of `m` names itself `id`, uses no render faces.
bool names_itself(const Placement& placement, std::string_view id) {
  return placement.id && *placement.id == id && !placement.render_faces;
}

}  // namespace

// The fields block ends the placements list, so the forge and region checks subtract this size to
// find where they end.
std::uint64_t fields_block_size(const Selection& s) { return block_size(s, "fields"); }
std::uint64_t forge_block_size(const Selection& s) { return block_size(s, "forge"); }

bool check_bow_root(const Manifest& before, const Manifest& after, bool adoption, const Selection& s) {
  return art_root(before.bow, after.bow, adoption, s, "bow", serialize_bow_art,
                  [](const json::Value& v, const bow_art::Art& art) {
                    return begins_with(member(v, "approval"), kBowCode) &&
                           fits_match(member(v, "fits"), art.fits,
                                      [](const json::Value& m, const bow_art::Fit& fit) {
                                        // All four pins of a fit must be named correctly; one
                                        // wrong digest fails the whole root.
                                        return names_digest(member(m, "weapon_bank"), fit.weapon_bank) &&
                                               names_digest(member(m, "item"), fit.item) &&
                                               names_digest(member(m, "item_bank"), fit.item_bank) &&
                                               names_digest(member(m, "quiver"), fit.quiver);
                                      });
                  });
}

bool check_rest_root(const Manifest& before, const Manifest& after, bool adoption, const Selection& s) {
  return art_root(before.rest, after.rest, adoption, s, "rest", serialize_rest_art,
                  [](const json::Value& v, const rest_art::Art& art) {
                    return begins_with(member(v, "approval"), kRestCode) &&
                           fits_match(member(v, "fits"), art.fits,
                                      [](const json::Value& m, const rest_art::Fit& fit) {
                                        return bank_rule(m, fit);
                                      });
                  });
}

bool check_fishing_root(const Manifest& before, const Manifest& after, bool adoption,
                        const Selection& s) {
  return art_root(before.fishing, after.fishing, adoption, s, "fishing", serialize_fishing_art,
                  [](const json::Value& v, const fishing_art::Art& art) {
                    // Fishing is adopted under the rest root's code, not one of its own.
                    return begins_with(member(v, "approval"), kRestCode) &&
                           fits_match(member(v, "fits"), art.fits,
                                      [](const json::Value& m, const fishing_art::Fit& fit) {
                                        return names_digest(member(m, "bank"), fit.bank) &&
                                               names_digest(member(m, "rod"), fit.rod) &&
                                               names_digest(member(m, "rod_bank"), fit.rod_bank);
                                      });
                  });
}

bool check_jory_root(const Manifest& before, const Manifest& after, bool adoption, const Selection& s) {
  return art_root(before.jory, after.jory, adoption, s, "jory", serialize_jory_art,
                  [&](const json::Value& v, const jory_art::Art& art) {
                    // Jory can be adopted only in an era whose provenance also carries exactly one
                    // forge entry. This rule is reached for a new section alone, not for a
                    // retained one.
                    if (count_carrying(s, "forge") != 1) return false;
                    if (!begins_with(member(v, "approval"), kForgeCode)) return false;
                    if (!names_digest(member(v, "bank"), art.bank)) return false;
                    const json::Array* modules = member(v, "modules").as_array();
                    // Modules are compared by position, so the same digests in another order
                    // refuse.
                    if (modules == nullptr || modules->size() != art.modules.size()) return false;
                    for (std::size_t i = 0; i < modules->size(); ++i) {
                      if (!names_digest((*modules)[i], art.modules[i].model)) return false;
                    }
                    return true;
                  });
}

// The forge has no section of its own in the manifest, only assets and placements. There is
// therefore no before and after to compare, and without a forge entry the root has nothing to
// object to.
bool check_forge_root(const Manifest& before, const Manifest& after, bool adoption,
                      const Selection& s) {
  const json::Array* provenance = s.provenance.as_array();
  if (provenance == nullptr || provenance->empty()) return true;
  const auto entries = entries_carrying(s, "forge");
  if (entries.empty()) return true;
  if (entries.size() > 1) return false;
  const json::Value& v = *entries.front();
  if (!adoption) return false;
  // A forge comes only together with exactly one region entry.
  if (count_carrying(s, "region") != 1) return false;
  const auto names = text_list(member(v, "placements"));
  const std::uint64_t l = names.size();
  const std::uint64_t n_before = before.placements.size();
  const std::uint64_t n_after = after.placements.size();
  const std::uint64_t g = fields_block_size(s);
  // The numbers are unsigned, so each subtraction is guarded first; otherwise it would wrap to a
  // huge value. With 10 placements before, then 4 of the region, 3 of the forge and 2 of the
  // fields, n_after is 19, h is 17 and the forge takes indices 14 to 16.
  if (g > n_after) return false;
  const std::uint64_t h = n_after - g;
  if (h < l || h - l < n_before) return false;
  // Exactly three names are required, and the loop over names[i] further down depends on it.
  if (!begins_with(member(v, "approval"), kForgeCode) || l != 3) return false;
  const json::Object* boxes = member(v, "boxes").as_object();
  const json::Object* assets = member(v, "assets").as_object();
  if (boxes == nullptr || assets == nullptr || boxes->size() != 3) return false;
  if (assets->size() != 3) return false;
  for (const auto& [name, digest] : *assets) {
    // The forge's assets must be new; one the predecessor already had refuses even with the same
    // digest.
    if (find_asset(before, name) != nullptr) return false;
    const FilePin* pin = find_asset(after, name);
    if (pin == nullptr || !names_digest(digest, *pin)) return false;
  }
  for (std::size_t i = 0; i < 3; ++i) {
    const Placement& placement = after.placements[h - 3 + i];
    if (!names_itself(placement, names[i])) return false;
    // Ids are bound to their position, assets are not: a placement may use any of the three
    // listed.
    if (v.find("assets")->find(placement.asset) == nullptr) return false;
  }
  return true;
}

bool check_fields_root(const Manifest& before, const Manifest& after, bool adoption,
                       const Selection& s) {
  const auto entries = entries_carrying(s, "fields");
  if (!after.fields) return !before.fields && entries.empty();
  if (before.fields) {
    // A retained section must not change by a byte, and neither the entries nor the adoption flag
    // are consulted.
    return encoded(serialize_fields_art, *before.fields) == encoded(serialize_fields_art, *after.fields);
  }
  const fields_art::Art& art = *after.fields;
  if (s.provenance.as_array() == nullptr || entries.empty()) return false;
  if (entries.size() > 1 || !adoption) return false;
  const json::Value& v = *entries.front();
  // As with the forge, new fields need exactly one region entry beside them.
  if (count_carrying(s, "region") != 1) return false;
  const auto names = text_list(member(v, "placements"));
  const std::uint64_t e = names.size();
  const std::uint64_t n_before = before.placements.size();
  const std::uint64_t n_after = after.placements.size();
  // The block must fit behind the predecessor's placements. The first comparison also keeps
  // n_after - e from wrapping.
  if (n_after < e || n_after - e < n_before) return false;
  if (!begins_with(member(v, "approval"), kForgeCode)) return false;
  if (!is_text(member(v, "asset"), art.plot_asset)) return false;
  // The plot asset must be new, and the new manifest must hold it under the name the art gives.
  if (find_asset(before, art.plot_asset) != nullptr) return false;
  const FilePin* plot = find_asset(after, art.plot_asset);
  if (plot == nullptr) return false;
  if (member(v, "models").as_object() == nullptr) return false;
  if (!names_digest(member(v, "plot_sha256"), *plot)) return false;
  if (!fits_match(member(v, "models"), art.models,
                  [](const json::Value& m, const FilePin& pin) { return names_digest(m, pin); })) {
    return false;
  }
  // At least one plot is needed, so an entry with an empty list of placements refuses.
  if (member(v, "fits").as_object() == nullptr || e < 1) return false;
  if (!fits_match(member(v, "fits"), art.fits,
                  [](const json::Value& m, const fields_art::Fit& fit) { return bank_rule(m, fit); })) {
    return false;
  }
  // Three lists must agree in length and order: the names in the entry, the plots of the art and
  // the last placements of the manifest.
  if (e != art.plots.size()) return false;
  for (std::size_t k = 0; k < e; ++k) {
    if (names[k] != art.plots[k].placement) return false;
  }
  for (std::size_t k = 0; k < e; ++k) {
    // This block is the last, so nothing is subtracted behind it: with 19 placements and 2 plots
    // these are indices 17 and 18.
    const Placement& placement = after.placements[n_after - e + k];
    if (!names_itself(placement, names[k]) || placement.asset != art.plot_asset) return false;
  }
  return true;
}

bool check_region_root(const Manifest& before, const Manifest& after, const Physical& before_physical,
                       const Physical& after_physical, bool adoption, const Selection& s) {
  const auto entries = entries_carrying(s, "region");
  // Without a region entry the domain may not change at all.
  if (entries.empty()) return before_physical.domain == after_physical.domain;
  if (entries.size() > 1 || !adoption) return false;
  const json::Value& v = *entries.front();
  const auto placements = text_list(member(v, "placements"));
  const auto assets = text_list(member(v, "assets"));
  const std::uint64_t n_before = before.placements.size();
  const std::uint64_t l = after.placements.size();
  const std::uint64_t h = fields_block_size(s);
  const std::uint64_t m = forge_block_size(s);
  if (l < h + m) return false;
  // Leaves off the fields and forge blocks. With 19 placements, 2 of the fields and 3 of the
  // forge, end is 14, and 4 region placements begin at 10, which may not be less than the
  // predecessor's count.
  const std::uint64_t end = l - h - m;
  if (end < placements.size() || end - placements.size() < n_before) return false;
  if (domain_to_value(after_physical.domain) != member(v, "domain")) return false;
  const Domain& a = after_physical.domain;
  const Domain& b = before_physical.domain;
  // The domain may grow or stay but must enclose the former one on all four sides, so ground that
  // was inside before remains inside.
  if (!(a.east[0] <= b.east[0] && b.east[1] <= a.east[1] && a.north[0] <= b.north[0] &&
        b.north[1] <= a.north[1])) {
    return false;
  }
  if (placements.empty()) return false;
  const json::Array* listed = member(v, "placements").as_array();
  // Compares the raw list with the texts read from it, so an element that did not come through as
  // text refuses instead of shifting the names. The assets get the same test, but may be missing
  // altogether.
  if (listed == nullptr || listed->size() != placements.size()) return false;
  const json::Array* listed_assets = member(v, "assets").as_array();
  if ((listed_assets == nullptr ? 0 : listed_assets->size()) != assets.size()) return false;
  const std::uint64_t first = end - placements.size();
  for (std::size_t i = 0; i < placements.size(); ++i) {
    const Placement& placement = after.placements[first + i];
    if (!placement.id || *placement.id != placements[i]) return false;
  }
  for (const auto name : assets) {
    // Each listed asset must have arrived with this era: present now, absent before.
    if (find_asset(after, name) == nullptr || find_asset(before, name) != nullptr) return false;
  }
  return true;
}

bool check_needs_root(const Manifest& before, const Manifest& after, bool adoption,
                      const Selection& s, EmbeddedDocuments& documents) {
  const auto entries = entries_carrying(s, "needs");
  // Without an entry the section must be unchanged: absent on both sides or the same bytes on
  // both.
  if (entries.empty()) {
    if (!after.needs) return !before.needs;
    if (!before.needs) return false;
    return encoded(serialize_needs_art, *before.needs) == encoded(serialize_needs_art, *after.needs);
  }
  const json::Value& v = *entries.front();
  // An entry here always means adoption, so it refuses if the predecessor already has needs,
  // whereas the common shape ignores entries for a retained section.
  if (!after.needs || !adoption || before.needs) return false;
  if (entries.size() > 1) return false;
  // Needs rest on fields, which must be in the new manifest, whether added now or retained.
  if (!after.fields) return false;
  const auto needs = documents.needs();
  const auto fields = documents.fields();
  // A document that does not load fails the root, without passing its error on.
  if (!needs || !fields) return false;
  const auto& drinking = (*needs)->drinking;
  // The first spring among the drinking places is the one the provenance has to describe.
  const auto spring = std::find_if(drinking.begin(), drinking.end(), [](const needs::Place& place) {
    return place.kind == PlaceKind::spring;
  });
  if (spring == drinking.end()) return false;
  if (!begins_with(member(v, "approval"), kForgeCode)) return false;
  if (!is_text(member(v, "fields_record_sha256"), (*fields)->producer.sha256)) return false;
  const auto plots = entries_carrying(s, "plots");
  if (plots.empty()) return false;
  const json::Value& w = *plots.front();
  // The needs entry was just held to the fields document's digest, so this equality binds the
  // plots entry to the same document.
  if (member(w, "record_sha256") != member(v, "fields_record_sha256")) return false;
  const json::Value& draw = member(w, "spring_draw");
  if (!is_text(member(draw, "placement"), spring->placement_id)) return false;
  // Built as a JSON value so that the comparison takes in the length, order and kind of the three
  // coordinates as well as their size.
  const json::Value approach(json::Array{json::Value(std::int64_t{spring->approach[0]}),
                                         json::Value(std::int64_t{spring->approach[1]}),
                                         json::Value(std::int64_t{spring->approach[2]})});
  if (member(draw, "approach") != approach) return false;
  const needs_art::Art& art = *after.needs;
  if (!names_digest(member(v, "cup"), art.cup)) return false;
  return fits_match(member(v, "fits"), art.fits,
                    [](const json::Value& m, const needs_art::Fit& fit) { return bank_rule(m, fit); });
}

bool check_tabletop_root(const Manifest& before, const Manifest& after, bool adoption,
                         const Selection& s, const Constants& constants,
                         EmbeddedDocuments& documents) {
  const auto entries = entries_carrying(s, "tabletop");
  if (entries.empty()) {
    if (!after.tabletop) return !before.tabletop;
    if (!before.tabletop) return false;
    return encoded(serialize_tabletop_art, *before.tabletop) ==
           encoded(serialize_tabletop_art, *after.tabletop);
  }
  const json::Value& v = *entries.front();
  // As with needs, an entry means adoption and refuses over a predecessor that already has the
  // section.
  if (!after.tabletop || before.tabletop) return false;
  const tabletop_art::Art& art = *after.tabletop;
  if (find_asset(before, kBareTable) != nullptr) return false;
  // A load error of the tables, like an error of the art check below, only fails the root: the
  // caller reports the retained presentation as changed.
  const auto tables = documents.tables();
  if (!tables) return false;
  std::vector<std::string_view> names;
  // The views point into the tables document, which has to stay loaded while names is in use.
  for (const auto& table : (*tables)->tables) names.push_back(table.placement_id);
  if (!adoption || entries.size() > 1) return false;
  if (!check_tabletop_art(art, after, documents)) return false;
  if (!is_text(member(v, "sets"), constants.tabletop_sets_sha256)) return false;
  if (!is_text(member(v, "reach_source"), constants.reach_source_sha256)) return false;
  if (!is_text(member(v, "new_asset"), kBareTable)) return false;
  const FilePin* bare = find_asset(after, kBareTable);
  if (bare == nullptr || !names_digest(member(v, "bare"), *bare)) return false;
  if (!names_digest(member(v, "chess"), art.chess)) return false;
  // The entry must list the tables in the document's own order.
  json::Array listed;
  for (const auto name : names) listed.emplace_back(name);
  if (member(v, "placements") != json::Value(std::move(listed))) return false;
  if (!is_text(member(v, "with_tableware"), constants.tableware_sha256)) return false;
  if (!fits_match(member(v, "fits"), art.reach,
                  [](const json::Value& m, const FilePin& pin) { return names_digest(m, pin); })) {
    return false;
  }
  // Pairs the bare tables with the names in order, whatever stands between them. With two names, a
  // third bare table meets k == 2 and refuses before names[k] is read; a single one leaves k at 1
  // and fails the test after the loop.
  std::size_t k = 0;
  for (const Placement& placement : after.placements) {
    if (placement.asset != kBareTable) continue;
    if (k == names.size() || !placement.id || *placement.id != names[k]) return false;
    ++k;
  }
  if (k != names.size()) return false;
  // Every table must have stood in the predecessor under its own name as both id and asset, and
  // each of those assets must have the one digest given as with_tableware.
  for (const auto name : names) {
    const bool dressed = std::any_of(before.placements.begin(), before.placements.end(),
                                     [&](const Placement& placement) {
                                       return placement.id && *placement.id == name &&
                                              placement.asset == name;
                                     });
    if (!dressed) return false;
    const FilePin* pin = find_asset(before, name);
    if (pin == nullptr || !names_digest(member(v, "with_tableware"), *pin)) return false;
  }
  return true;
}

Result<bool> check_inn_doors_root(const workday::Doors& before, const workday::Doors& after,
                                  bool adoption, const Selection& s) {
  const auto entries = entries_carrying(s, "inn_doors");
  // Unchanged doors must come without an entry, so an era cannot announce doors it does not add.
  if (workday::encode_workday_doors(after) == workday::encode_workday_doors(before)) {
    return entries.empty();
  }
  if (entries.empty() || entries.size() > 1 || !adoption) return false;
  const json::Value& v = *entries.front();
  if (!is_text(member(v, "approval"), kInnDoorsCode)) return false;
  if (before.schema != workday::kDoorsSchemaV2 || before.doors.size() != 7) return false;
  if (after.schema != workday::kDoorsSchemaV3 || after.doors.size() != 15) return false;
  // Both sizes are settled by now, so a view of the first seven is within the list. Those seven
  // must serialise exactly as the predecessor's whole list.
  const std::span<const workday::Door> kept(after.doors.data(), 7);
  if (workday::serialize_door_list(kept) != workday::serialize_door_list(before.doors)) return false;
  json::Array ids;
  json::Array placements;
  // Walks the eight new doors, indices 7 to 14, and gathers ids and placements in door order,
  // which the entry has to repeat.
  for (std::size_t i = before.doors.size(); i < after.doors.size(); ++i) {
    ids.emplace_back(std::uint64_t{after.doors[i].id});
    placements.emplace_back(after.doors[i].placement_id);
  }
  if (member(v, "doors") != json::Value(std::move(ids))) return false;
  if (member(v, "placements") != json::Value(std::move(placements))) return false;
  for (std::size_t i = before.doors.size(); i < after.doors.size(); ++i) {
    if (after.doors[i].owner_cell != 2) return false;
  }
  return true;
}

namespace {

// Sorts the corners, so a triangle equals itself whatever corner it starts from and whichever way
// it winds: (a, b, c) and (c, a, b) become the same value.
Triangle normalised(Triangle t) {
  std::sort(t.begin(), t.end());
  return t;
}

// An unsigned integer element of an array; none for a missing element or another kind.
std::optional<std::uint64_t> unsigned_element(const json::Value& value, std::size_t index) {
  const json::Array* array = value.as_array();
  if (array == nullptr || array->size() <= index) return std::nullopt;
  const std::uint64_t* n = (*array)[index].as_u64();
  if (n == nullptr) return std::nullopt;
  return *n;
}

}  // namespace

// Holds that the floor entries of the provenance cover the appended floors without gap or overlap,
// and that each floor with the role "support_and_solid" matches a held solid. Appended solids and
// withdrawn rows refuse at once. kept_floors is the index in new_floors at which the appended ones
// begin.
Status check_climb_append(std::span<const Triangle> held_solids, std::uint64_t held_solid_count,
                          std::span<const Triangle> new_floors, std::uint64_t new_floor_count,
                          std::uint64_t kept_floors, const Selection& s) {
  const auto refuse = [] { return fail("climb era support is not over held solids"); };
  if (s.appended.solids != 0 || !s.withdrawn.floors.empty() || !s.withdrawn.solids.empty()) {
    return refuse();
  }
  const std::uint64_t appended = s.appended.floors;
  // The counts are cut to the length of the spans, so a count that is too large cannot lead to a
  // read past the end.
  const std::size_t held_count = std::min<std::uint64_t>(held_solid_count, held_solids.size());
  const std::uint64_t floor_count = std::min<std::uint64_t>(new_floor_count, new_floors.size());
  // Every failure gives the one text, so the ranges are read first and the floors that must lie
  // on held solids gathered, normalised; the held solids are then scanned once for them, which
  // needs no set of every held solid.
  std::vector<Triangle> supports;

  std::uint64_t pos = 0;
  if (const json::Array* provenance = s.provenance.as_array()) {
    for (const json::Value& element : *provenance) {
      if (element.as_object() == nullptr || !is_text(member(element, "append"), "floors")) continue;
      const json::Value& range = member(element, "appended");
      const auto from = unsigned_element(range, 0);
      const auto to = unsigned_element(range, 1);
      // Each range must start where the last one ended. For 5 appended floors, [0,3] and then
      // [3,5] move pos from 0 to 3 to 5; [0,3] and [4,5] refuse at the gap. An empty range such as
      // [3,3] passes and changes nothing.
      if (!from || !to || *from != pos || *to < *from || *to > appended) return refuse();
      const json::Value& role = member(element, "role");
      if (is_text(role, "support_and_solid")) {
        for (std::uint64_t k = *from; k < *to; ++k) {
          const std::uint64_t index = kept_floors + k;
          if (index >= floor_count) return refuse();
          supports.push_back(normalised(new_floors[index]));
        }
      } else if (!is_text(role, "support")) {
        // Plain "support" counts towards the coverage but needs no matching solid; any other role
        // refuses.
        return refuse();
      }
      pos = *to;
    }
  }
  // Also catches missing provenance: pos is then still 0, which is right only if no floor was
  // appended.
  if (pos != appended) return refuse();
  if (supports.empty()) return {};
  std::ranges::sort(supports);
  // Duplicates must go, since the search below finds only the first of equal triangles: a second
  // copy would never be marked and missing could not reach 0.
  const auto [unique_end, end] = std::ranges::unique(supports);
  supports.erase(unique_end, end);
  std::vector<bool> found(supports.size(), false);
  std::size_t missing = supports.size();
  // Stops as soon as every support is matched, without going through the remaining solids.
  for (std::size_t i = 0; i < held_count && missing != 0; ++i) {
    const Triangle solid = normalised(held_solids[i]);
    const auto at = std::ranges::lower_bound(supports, solid);
    if (at == supports.end() || *at != solid) continue;
    const auto index = static_cast<std::size_t>(at - supports.begin());
    // The same solid may be held twice. With supports A and B and solids A and A, counting both
    // would bring missing to 0 although B was never met.
    if (!found[index]) {
      found[index] = true;
      --missing;
    }
  }
  if (missing != 0) return refuse();
  return {};
}

}  // namespace kq::content::traversal
