// The Old Warrens era: it follows an era descended from the domino era and only grows the world:
// 841 floor rows, 3353 solid rows and the 16 placements its provenance names.
#include "kq/content/chain/content_digest.h"
#include "kq/content/traversal/traversal_comparison.h"

namespace kq::content::traversal {

namespace {

constexpr std::string_view kStory = "E06-F03";
constexpr std::uint64_t kFloors = 841;
constexpr std::uint64_t kSolids = 3353;
constexpr std::size_t kPlacements = 16;

// Internal to this file through the unnamed namespace, so the helper of the same name in the
// domino comparison does not clash with it.
bool is_empty_array(const json::Value& value) {
  const json::Array* array = value.as_array();
  return array != nullptr && array->empty();
}

// Ties four accounts of the growth together: the selection's counts, its totals, the identity row
// and the actual rows. With 1000 floors before, the row must say 1841 and the new list must hold
// 1841. Old rows must come first and unchanged, so their indexes stay valid. Each lower domain
// bound may only fall or stay, and each upper one rise or stay.
bool grows_only(const ContentSet& p, const ContentSet& n, const Selection& s, const Identity& row) {
  const Physical& pp = p.physical;
  const Physical& np = n.physical;
  const Domain& a = np.domain;
  const Domain& b = pp.domain;
  return s.schema == kSelectionSchema && s.story == kStory && !s.art_adopted && !s.climb &&
         s.predecessor_physical_sha256 == p.manifest.physical.sha256 && is_empty_array(s.sources) &&
         s.withdrawn.floors.empty() && s.withdrawn.solids.empty() && s.kept_solid.empty() &&
         s.appended.floors == kFloors && s.appended.solids == kSolids &&
         s.totals.floors == row.floors && s.totals.solids == row.solids &&
         np.floors.size() == row.floors && np.solids.size() == row.solids &&
         row.floors == pp.floors.size() + kFloors && row.solids == pp.solids.size() + kSolids &&
         begins_with_rows(np.floors, pp.floors) && begins_with_rows(np.solids, pp.solids) &&
         a.east[0] <= b.east[0] && a.east[1] >= b.east[1] && a.north[0] <= b.north[0] &&
         a.north[1] >= b.north[1];
}

}  // namespace

// Checks the growth first, then strips the additions from a copy of the successor and requires
// what is left to equal the predecessor. The physical rules and the manifest are each compared
// that way. Requires p.workday to be set.
Status compare_old_warrens_era(const ContentSet& p, const ContentSet& n, const workday::Doors& doors,
                               const Selection& s, const Identity& row, const Context& context) {
  const auto refuse = [] { return fail("Old Warrens changed the retained scene or physical rows"); };
  const WorkdayPart& w = *p.workday;
  if (hex_text(p.current_identity) != row.predecessor_sha256) return refuse();
  // The direct predecessor need not be the domino era; the ancestor found for it among the loaded
  // eras must be.
  const auto ancestor = find_loaded_ancestor(w, p.current_identity);
  if (!ancestor || *ancestor != KQ_TRY(parse_identity_digest(context.constants.era(kDominoEra)))) {
    return refuse();
  }
  if (!grows_only(p, n, s, row)) return refuse();
  if (!same_doors(doors, current_doors(w))) return refuse();
  const Manifest& pm = p.manifest;
  const Manifest& nm = n.manifest;
  // The exact placement count also protects the code below, which steps pm.placements.size()
  // entries into the successor's list and expects 16 beyond it.
  if (nm.assets.size() != row.max_assets || nm.placements.size() != row.placement_limit ||
      nm.placements.size() != pm.placements.size() + kPlacements) {
    return refuse();
  }

  // The rows begin with the predecessor's (held above); the domain may only grow.
  Physical cut = without_rows(n.physical);
  // The domain is allowed to differ, so it is levelled before the comparison; any remaining
  // difference lies in the rules.
  cut.domain = p.physical.domain;
  if (!KQ_TRY(keeps_rules_apart_from_rows(cut, p.physical))) {
    return fail("Old Warrens changed retained physical roles");
  }

  const json::Array* provenance = s.provenance.as_array();
  if (provenance == nullptr || provenance->size() != 1) return fail("Old Warrens provenance");
  const json::Value& home = member(provenance->front(), "captain_home");
  const json::Array* listed = member(home, "placements").as_array();
  // The length is settled here, so the loop further down can index the list up to kPlacements.
  if (listed == nullptr || listed->size() != kPlacements) return fail("Old Warrens placement provenance");
  if (!is_text(member(home, "packet_sha256"), context.constants.managed_packet_sha256)) {
    return fail("Old Warrens managed packet identity");
  }

  Manifest kept = nm;
  // Copied out before the resize below, which destroys these entries.
  const std::vector<Placement> added(kept.placements.begin() + static_cast<std::ptrdiff_t>(pm.placements.size()),
                                     kept.placements.end());
  kept.placements.resize(pm.placements.size());
  for (std::size_t k = 0; k < kPlacements && k < added.size(); ++k) {
    const Placement& placement = added[k];
    // The added placements must appear in the order the provenance lists them, each with an asset
    // of its own name that the predecessor lacks.
    if (!placement.id || !is_text((*listed)[k], *placement.id) || placement.asset != *placement.id ||
        pm.assets.contains(placement.asset) || !kept.assets.contains(placement.asset)) {
      return fail("Old Warrens added placement identity");
    }
    // Erasing as it goes leaves only the retained assets for the final comparison. It also refuses
    // a repeated name, since the second lookup no longer finds the asset.
    kept.assets.erase(placement.asset);
  }

  const auto directory = relative_predecessor_directory(p, n);
  if (!directory) return fail("Old Warrens predecessor root");
  // The placements hold no pin: they are compared as records, the rest as values.
  json::Value expected = KQ_TRY(manifest_to_value_apart_from_placements(pm));
  // Prefix first, then set the physical pin: that pin comes from the successor and is already
  // written relative to it.
  prefix_pin_paths(expected, *directory);
  // The one manifest value expected to change, because the physical rows have grown.
  expected.set("physical", file_pin_to_value(nm.physical));
  const json::Value retained = KQ_TRY(manifest_to_value_apart_from_placements(kept));
  if (expected != retained || !same_placement_values(pm.placements, kept.placements)) {
    return fail("Old Warrens changed retained presentation assets");
  }
  return {};
}

}  // namespace kq::content::traversal
