/*
 * Answers questions of descent over the identities held in a workday part, folds an admitted scene
 * into a set and picks the doors in force. `find_loaded_ancestor` walks from successor to
 * predecessor, and both the shared-ancestor test and the pin lookup rest on its result.
 * `ancestry_links` proposes a step back and `admitted_links` has to confirm it. The queries leave
 * the part unchanged and report a broken lineage as false or an empty optional.
 */
#include "kq/content/chain/content_set.h"

#include <algorithm>
#include <utility>

namespace kq::content {

namespace {

bool contains(const std::vector<Link>& links, const Link& link) {
  return std::find(links.begin(), links.end(), link) != links.end();
}

// The longest walk back: the start and 21 predecessors.
constexpr int kMaxAncestorSteps = 21;

}  // namespace

WorkdayPart::WorkdayPart() = default;
WorkdayPart::WorkdayPart(const WorkdayPart&) = default;
WorkdayPart::WorkdayPart(WorkdayPart&&) noexcept = default;
WorkdayPart& WorkdayPart::operator=(const WorkdayPart&) = default;
WorkdayPart& WorkdayPart::operator=(WorkdayPart&&) noexcept = default;
WorkdayPart::~WorkdayPart() = default;

ContentSet::ContentSet() = default;
ContentSet::ContentSet(const ContentSet&) = default;
ContentSet::ContentSet(ContentSet&&) noexcept = default;
ContentSet& ContentSet::operator=(const ContentSet&) = default;
ContentSet& ContentSet::operator=(ContentSet&&) noexcept = default;
ContentSet::~ContentSet() = default;

// Compares against the identities of the parts directly. A melee part is not consulted, so its
// identity counts only through another match, such as being the successor of an admitted link.
// Being just the predecessor of a link is not enough.
bool is_loaded_record_digest(const WorkdayPart& w, const Identity& d) {
  if (d == w.workday_identity) return true;
  if (w.captain_part && w.captain_part->identity == d) return true;
  if (w.readiness_part && (w.readiness_part->first == d || w.readiness_part->second == d)) return true;
  for (const auto& record : w.era_records) {
    if (record.identity == d) return true;
  }
  if (w.expedition_part && w.expedition_part->identity == d) return true;
  if (w.recovery_part &&
      (w.recovery_part->identity == d || (w.recovery_part->scene && *w.recovery_part->scene == d))) {
    return true;
  }
  if (w.resupply_part &&
      (w.resupply_part->identity == d || (w.resupply_part->scene && *w.resupply_part->scene == d) ||
       (w.resupply_part->depot && *w.resupply_part->depot == d))) {
    return true;
  }
  if (w.hunt_part && w.hunt_part->identity == d) return true;
  for (const auto& link : w.admitted_links) {
    if (link.successor == d) return true;
  }
  return false;
}

// A loaded identity is returned only where no way back remains. With links 1 <- 2 <- 3 in both
// lists and workday 1, the walk from 3 passes 2, though 2 is loaded too, and returns 1.
std::optional<Identity> find_loaded_ancestor(const WorkdayPart& w, const Identity& start) {
  Identity cur = start;
  std::vector<Identity> visited;
  for (int steps = 0;; ++steps) {
    if (std::find(visited.begin(), visited.end(), cur) != visited.end()) return std::nullopt;
    visited.push_back(cur);
    Identity next{};
    // Captain and readiness carry their own predecessor, so these steps need no entry in either
    // link list. Both readiness identities lead to the same predecessor.
    if (w.captain_part && cur == w.captain_part->identity) {
      next = w.captain_part->predecessor;
    } else if (w.readiness_part && (cur == w.readiness_part->first || cur == w.readiness_part->second)) {
      next = w.readiness_part->predecessor;
    } else {
      const auto is_back = [&](const Link& link) { return link.successor == cur; };
      const auto first = std::find_if(w.ancestry_links.begin(), w.ancestry_links.end(), is_back);
      if (first == w.ancestry_links.end()) {
        if (is_loaded_record_digest(w, cur)) return cur;
        return std::nullopt;
      }
      // Reached only when a link leads back from `cur`: a hunt identity without one has already
      // been returned above as its own ancestor.
      if (w.melee_part && cur == w.melee_part->identity) return std::nullopt;
      if (w.hunt_part && cur == w.hunt_part->identity) return std::nullopt;
      // The same link listed twice counts as a fork as well.
      if (std::find_if(first + 1, w.ancestry_links.end(), is_back) != w.ancestry_links.end()) {
        return std::nullopt;
      }
      if (!contains(w.admitted_links, *first)) return std::nullopt;
      next = first->predecessor;
    }
    // Tested after the way back is found, so an identity reached by the 21st step can still be
    // returned, while a 22nd step is refused.
    if (steps == kMaxAncestorSteps) return std::nullopt;
    cur = next;
  }
}

// The walk from `s` is normally one step longer than that from `p`, so the step bound is met there
// first.
bool share_loaded_ancestor(const WorkdayPart& w, const Identity& p, const Identity& s) {
  const Link link{p, s};
  if (!contains(w.ancestry_links, link) || !contains(w.admitted_links, link)) return false;
  const auto from_successor = find_loaded_ancestor(w, s);
  if (!from_successor) return false;
  const auto from_predecessor = find_loaded_ancestor(w, p);
  if (!from_predecessor) return false;
  return *from_successor == *from_predecessor;
}

// The pin belongs to the end of the walk, not to `d` itself. An ancestor that is neither an era
// record nor the expedition, such as the workday era, yields nothing.
std::optional<Digest> find_ancestor_record_pin(const WorkdayPart& w, const Identity& d) {
  const auto ancestor = find_loaded_ancestor(w, d);
  if (!ancestor) return std::nullopt;
  for (const auto& record : w.era_records) {
    if (record.identity == *ancestor) return record.pin;
  }
  if (w.expedition_part && w.expedition_part->identity == *ancestor) return w.expedition_part->pin;
  return std::nullopt;
}

void take_scene(ContentSet& set, ContentSet&& scene) {
  set.pack_root = std::move(scene.pack_root);
  set.manifest = std::move(scene.manifest);
  set.physical = std::move(scene.physical);
  set.current_identity = scene.current_identity;
}

// The reference points into `w`, so it must not outlive the part or a change to the member it came
// from.
const workday::Doors& current_doors(const WorkdayPart& w) {
  for (auto it = w.era_records.rbegin(); it != w.era_records.rend(); ++it) {
    if (it->doors) return *it->doors;
  }
  if (!w.resupply_part) return w.doors;
  if (w.resupply_part->scene_record) return w.resupply_part->scene_record->doors;
  return w.resupply_part->doors;
}

}  // namespace kq::content
