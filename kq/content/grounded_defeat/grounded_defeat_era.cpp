/*
 * Admits a descriptor as the new top link of a content chain. The envelope check parses the bytes
 * and holds them to released lengths and digests without opening the pinned files; the step then
 * walks the predecessor, compares its fitted art and manifest with the released motion, and
 * verifies the model files. Links and the new part go into the walked ContentSet after those
 * checks, and the descriptor's digest becomes its current identity. The first failure ends the
 * step, so the order of checks decides which text a caller reads.
 */
#include "kq/content/grounded_defeat/grounded_defeat_era.h"

#include <array>
#include <string>

#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/fitted/fitted_art_check.h"
#include "kq/content/workday_era/era_root.h"
#include "kq/json/value.h"

namespace kq::content::grounded_defeat {

namespace {

bool is_released(std::uint64_t bytes, std::string_view sha256, const ReleasedFile& file) {
  return bytes == file.bytes && sha256 == file.sha256;
}
// Compares length and digest but not the path, which each caller checks for itself.
bool is_released(const FilePin& pin, const ReleasedFile& file) { return is_released(pin.bytes, pin.sha256, file); }

// The true flags must be a leading run of the order below: each may be set only when the one
// before it is.
bool flags_form_a_ladder(const Era& era) {
  // The order of this array is the rule. With held_standing_idle set and standing_idle clear the
  // loop fails at i = 1, while seven false flags pass.
  const std::array<bool, 7> flags = {era.standing_idle, era.held_standing_idle, era.airborne_fall,
                                     era.airborne_jump, era.airborne_walk,      era.supported_walk,
                                     era.solid_support};
  for (std::size_t i = 1; i < flags.size(); ++i) {
    if (flags[i] && !flags[i - 1]) return false;
  }
  return true;
}

bool selection_holds(const Era& era, const ReleasedSelections& released) {
  // A predecessor is one of the two released documents by its length and digest together, so
  // two documents of one length stay apart.
  const bool predecessor = is_released(era.predecessor, released.wall_predecessor) ||
                           is_released(era.predecessor, released.other_predecessor);
  // Without standing_idle either prone model passes. Since the ladder starts at standing_idle, a
  // descriptor with the other prone model can be admitted only with all seven flags false.
  const bool prone = era.standing_idle ? is_released(era.prone, released.standing_prone)
                                       : is_released_prone_model(era.prone.bytes, era.prone.sha256, released);
  return era.schema == kEraSchema && era.predecessor.path == "previous/manifest.json" &&
         era.crouch.path == "grounded-crouch.glb" && era.prone.path == "grounded-prone.glb" &&
         predecessor && is_released(era.crouch, released.crouch) && prone && flags_form_a_ladder(era);
}

}  // namespace

bool is_released_prone_model(std::uint64_t bytes, std::string_view sha256,
                             const ReleasedSelections& released) {
  return is_released(bytes, sha256, released.standing_prone) || is_released(bytes, sha256, released.other_prone);
}

Result<Era> check_grounded_defeat_envelope(ByteView bytes, const ReleasedSelections& released) {
  // The bound is tested before parsing, so oversized text is refused for its size even when it is
  // malformed; exactly kEnvelopeBound bytes pass.
  if (bytes.size() > kEnvelopeBound) return fail("grounded defeat envelope bound");
  const std::string_view text = as_text(bytes);
  Era era = KQ_TRY(json::read_strict<Era>(text));
  for (const FilePin* pin : {&era.predecessor, &era.crouch, &era.prone}) {
    KQ_TRY(check_fitted_file_pin(*pin));
  }
  // A wall needs solid_support and the one predecessor it was released for; other_predecessor
  // cannot carry it. This runs before the selection check, so a descriptor that breaks both rules
  // reports the wall.
  if (era.wall) {
    KQ_TRY(check_fitted_file_pin(*era.wall));
    if (!era.solid_support || era.predecessor.sha256 != released.wall_predecessor.sha256 ||
        era.wall->path != "solid-contact.glb" || !is_released(*era.wall, released.wall)) {
      return fail("grounded defeat wall bank");
    }
  }
  if (!selection_holds(era, released)) return fail("grounded defeat selection pins");
  return era;
}

Status check_grounded_defeat_fit(const Era& era, const Identity& identity, const greatsword_art::Art& art,
                                 const ReleasedSelections& released) {
  const greatsword_art::Fit* fit = KQ_TRY(fitted::find_fitted_art_fit(art, kFitName));
  const auto motion = fit->original_inputs.find("male_motion");
  // The comparison with end() must stay ahead of the read of motion->second.
  if (era.predecessor.sha256 != hex_text(identity) || fit->family != 0 || !fit->playable ||
      motion == fit->original_inputs.end() || motion->second.sha256 != released.male_motion_sha256) {
    return fail("grounded defeat predecessor/locomotion fit");
  }
  return ok();
}

Result<ContentSet> check_grounded_defeat(const std::filesystem::path& path, Bytes bytes,
                                         std::uint8_t depth, bool full_load) {
  return check_grounded_defeat(path, std::move(bytes), depth, full_load, released_selections());
}

Result<ContentSet> check_grounded_defeat(const std::filesystem::path& path, Bytes bytes,
                                         std::uint8_t depth, bool full_load,
                                         const ReleasedSelections& released, PredecessorWalk walk) {
  Era era = KQ_TRY(check_grounded_defeat_envelope(bytes, released));
  const std::filesystem::path root = KQ_TRY(canonical_parent(path, "grounded defeat parent"));
  ContentSet set = KQ_TRY(check_pinned_predecessor(root, era.predecessor,
                                                   static_cast<std::uint8_t>(depth + 1), full_load, walk));
  if (!set.workday) return fail("grounded defeat workday absent");
  WorkdayPart& w = *set.workday;
  if (!w.fitted_weapon_part) return fail("grounded defeat fitted art absent");
  // current_identity is still the predecessor's here, which is what the pin is compared with; the
  // step replaces it at its end.
  KQ_TRY(check_grounded_defeat_fit(era, set.current_identity, w.fitted_weapon_part->art, released));
  // The manifest must name the same body and motion as the fitted art. A set that already holds a
  // grounded defeat part is refused, so a chain carries at most one.
  if (set.manifest.fit != kFitName || set.manifest.motion.sha256 != released.male_motion_sha256 ||
      !w.readiness_part || !w.readiness_part->presentation || w.grounded_defeat_part) {
    return fail("grounded defeat predecessor presentation");
  }
  KQ_TRY(verify_pinned_asset(root, era.crouch));
  KQ_TRY(verify_pinned_asset(root, era.prone));
  if (era.wall) KQ_TRY(verify_pinned_asset(root, *era.wall));

  const Identity predecessor = set.current_identity;
  const Identity identity = sha256_digest(bytes);
  w.admitted_links.push_back({predecessor, identity});
  w.ancestry_links.push_back({predecessor, identity});
  w.grounded_defeat_part = GroundedDefeatPart{.root = root,
                                              .era = std::move(era),
                                              .predecessor = predecessor,
                                              .identity = identity};
  // The links and the part are already in place if this fails, but set is local, so the caller
  // receives only the error.
  if (!share_loaded_ancestor(w, predecessor, identity)) return fail("grounded defeat visual ancestry");
  set.current_identity = identity;
  return set;
}

}  // namespace kq::content::grounded_defeat
