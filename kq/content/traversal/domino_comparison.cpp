// The domino era: nothing in the world changes but the tabletop's dominoes model.
#include "kq/content/chain/content_digest.h"
#include "kq/content/traversal/traversal_comparison.h"

namespace kq::content::traversal {

namespace {

constexpr std::string_view kStory = "E06-S06";
// Compared as a prefix: the approval text in the provenance may go on after it.
constexpr std::string_view kApproval = "M-58 (docs/milestones.md)";

// False for a value that is no array at all, so a null or an object does not pass as empty.
bool is_empty_array(const json::Value& value) {
  const json::Array* array = value.as_array();
  return array != nullptr && array->empty();
}

// Requires p.workday to be set. The last recorded era must be the predecessor itself; the test for
// an empty list comes first because back() on one is undefined. All row changes must be nil, while
// the totals still have to equal the counts in the identity row.
bool selection_fits(const ContentSet& p, const Selection& s, const Identity& row) {
  const WorkdayPart& w = *p.workday;
  return !w.era_records.empty() && w.era_records.back().identity == p.current_identity &&
         s.schema == kSelectionSchema && s.story == kStory && !s.climb &&
         s.predecessor_physical_sha256 == p.manifest.physical.sha256 && is_empty_array(s.sources) &&
         s.withdrawn.floors.empty() && s.withdrawn.solids.empty() && s.kept_solid.empty() &&
         s.appended.floors == 0 && s.appended.solids == 0 && s.totals.floors == row.floors &&
         s.totals.solids == row.solids;
}

// One element holding only `dominoes`, which holds exactly the approval, sets and model digest.
bool provenance_fits(const Selection& s, const FilePin& dominoes, const Constants& c) {
  // Sizes are compared exactly, here and below, so an extra element or member is refused and not
  // silently ignored.
  const json::Array* provenance = s.provenance.as_array();
  if (provenance == nullptr || provenance->size() != 1) return false;
  const json::Object* element = provenance->front().as_object();
  if (element == nullptr || element->size() != 1) return false;
  const json::Value& entry = member(provenance->front(), "dominoes");
  const json::Object* members = entry.as_object();
  return members != nullptr && members->size() == 3 &&
         begins_with(member(entry, "approval"), kApproval) &&
         is_text(member(entry, "sets"), c.dominoes_sets_sha256) &&
         is_text(member(entry, "dominoes"), dominoes.sha256);
}

}  // namespace

// Builds the manifest the successor ought to have, from the predecessor's own plus the new
// dominoes pin, and demands equality. Any other difference is thus refused without a rule of its
// own. Before that it ties the selection to the reading era, the unchanged doors and the
// provenance.
Status compare_domino_era(const ContentSet& p, const ContentSet& n, const workday::Doors& doors,
                          const Selection& s, const Identity& row, const Context& context) {
  const auto refuse = [] { return fail("domino era selection or predecessor"); };
  if (hex_text(p.current_identity) != context.constants.era(kReadingEra)) return refuse();
  if (!selection_fits(p, s, row)) return refuse();
  if (!same_doors(doors, current_doors(*p.workday))) return refuse();
  if (!n.manifest.tabletop) return fail("domino era tabletop");
  KQ_TRY(check_tabletop_art(*n.manifest.tabletop, n.manifest, context.documents));
  // Must precede the dereference below, as the pin is optional even when a tabletop is present.
  if (!n.manifest.tabletop->dominoes) return fail("domino era model");
  const FilePin& dominoes = *n.manifest.tabletop->dominoes;
  // The digest in the provenance has to be that of the model the manifest pins, so neither can
  // change without the other.
  if (!provenance_fits(s, dominoes, context.constants) || !s.art_adopted) {
    return fail("domino era provenance");
  }
  const auto directory = relative_predecessor_directory(p, n);
  if (!directory) return fail("domino era predecessor root");
  // The placements hold no pin: they are compared as records, the rest as values.
  json::Value expected = KQ_TRY(manifest_to_value_apart_from_placements(p.manifest));
  // Rewrites the predecessor's pin paths with the directory that leads to it, so that they can
  // equal the successor's. This has to come before the dominoes pin is set: that pin is taken from
  // the successor and must not get the prefix.
  prefix_pin_paths(expected, *directory);
  constexpr std::string_view kDominoes[] = {"tabletop", "dominoes"};
  set_member_path(expected, kDominoes, file_pin_to_value(dominoes));
  const json::Value next = KQ_TRY(manifest_to_value_apart_from_placements(n.manifest));
  if (expected != next || !same_placement_values(p.manifest.placements, n.manifest.placements)) {
    return fail("domino era changed the retained presentation");
  }
  return {};
}

}  // namespace kq::content::traversal
