/*
 * Checks the envelope, walks the pinned predecessor to get a ContentSet, makes sure that set is
 * the scene the selection names, and then verifies the selection's own files before adding a
 * CaptainPart to the set. The envelope comes first because its pins say which files to read. The
 * first failing step returns its error, and the set built so far is dropped.
 */
#include "kq/content/captain/captain_era.h"

#include <memory>

#include "kq/content/captain/captain_halving.h"
#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/workday_era/era_root.h"

namespace kq::content::captain {

namespace {

constexpr std::string_view kNotTheScene = "captain selection needs the admitted fitted-defeat Old Warrens scene";

// The caller must have checked that workday is present, since it is dereferenced here. Digests are
// compared as text, so an upper-case spelling does not match.
bool is_admitted_scene(const ContentSet& set, const Era& era) {
  const WorkdayPart& w = *set.workday;
  if (hex_text(set.current_identity) != era.predecessor.sha256) return false;
  if (set.manifest.physical.sha256 != era.physical_sha256) return false;
  const std::optional<Digest> pin = find_ancestor_record_pin(w, set.current_identity);
  if (!pin || era.physical_sha256 != hex_text(*pin)) return false;
  return w.grounded_defeat_part.has_value();
}

}  // namespace

Result<ContentSet> check_captain_era(const std::filesystem::path& path, Bytes bytes, std::uint8_t depth,
                                     bool full_load) {
  return check_captain_era(path, std::move(bytes), depth, full_load,
                           {compiled_captain_selections(), check_predecessor_era});
}

Result<ContentSet> check_captain_era(const std::filesystem::path& path, Bytes bytes, std::uint8_t depth,
                                     bool full_load, const CaptainSources& sources) {
  Era era = KQ_TRY(check_captain_envelope(as_text(bytes), sources.selections));
  const std::filesystem::path root = KQ_TRY(canonical_parent(path, "captain selection parent"));

  // The predecessor is walked from the bytes its pin was checked against, at this step's own
  // depth.
  PinnedFile predecessor = KQ_TRY(reserve_pinned_file(root, era.predecessor));
  ContentSet set = KQ_TRY(sources.walk_predecessor(std::move(predecessor), depth, full_load));
  if (!set.workday) return fail("captain workday absent");
  if (!is_admitted_scene(set, era)) return fail(std::string(kNotTheScene));

  for (const FilePin* pin : art_pins(era.art)) KQ_TRY(verify_pinned_asset(root, *pin));
  std::shared_ptr<const HalvingPlan> plan;
  if (era.halving) {
    const HalvingArt& h = *era.halving;
    for (const FilePin* pin : halving_file_pins(h)) KQ_TRY(verify_pinned_asset(root, *pin));
    // Read after the other halving files, so a bad model is reported ahead of a bad record.
    const Bytes record = KQ_TRY(reserve_pinned_asset(root, h.record));
    plan = std::make_shared<const HalvingPlan>(KQ_TRY(check_captain_halving(as_text(record), era)));
  }
  std::optional<Route> route;
  if (full_load) {
    const Bytes route_bytes = KQ_TRY(reserve_pinned_asset(root, era.route));
    route = KQ_TRY(check_captain_route(as_text(route_bytes), set.physical));
  }

  const Identity identity = sha256_digest(bytes);
  // current_identity still holds the predecessor's digest here and is replaced only afterwards;
  // swapping the two assignments would make the part name itself as its predecessor. era is moved
  // from, so its pins must not be used after this.
  set.workday->captain_part = CaptainPart{
      .identity = identity,
      .predecessor = set.current_identity,
      .pack_root = root,
      .era = std::move(era),
      .route = std::move(route),
      .halving_plan = std::move(plan),
  };
  set.current_identity = identity;
  return set;
}

}  // namespace kq::content::captain
