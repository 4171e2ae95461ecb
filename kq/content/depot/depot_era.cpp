/*
 * Admits a depot era on top of its predecessor. check_depot_era reads the descriptor, loads the
 * predecessor one level deeper and passes both to admit_depot_era. That reads the pinned terms and
 * additions, builds the scene the presentation names, compares it with the predecessor and turns
 * the predecessor set into the result. A failing step returns its error at once through KQ_TRY, so
 * the order of steps decides which refusal a caller sees.
 */
#include "kq/content/depot/depot_era.h"

#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/chain/parse_ahead.h"
#include "kq/content/depot/depot_additions.h"
#include "kq/content/depot/depot_scene.h"
#include "kq/content/depot/depot_terms.h"
#include "kq/content/manifest/presentation_contracts.h"
#include "kq/content/manifest/scene_presentation.h"
#include "kq/content/workday_era/era_root.h"
#include "kq/content/workday_era/workday_doors.h"

namespace kq::content::depot {

namespace {

constexpr std::uint64_t kAssetLimit = 160;
constexpr std::string_view kPresentationContract = "velquor.v4.depot-presentation/1";

}  // namespace

// Looks only at the sizes the pins state, so it can refuse before a file is opened. The limits are
// inclusive: terms of 16384 bytes pass, 16385 are refused.
Status check_depot_descriptor(const Era& era) {
  if (era.schema != kEraSchema || era.presentation.bytes > kPresentationBound || era.terms.bytes > kTermsBound ||
      era.additions.bytes > kAdditionsBound) {
    return fail("depot descriptor reservation");
  }
  return {};
}

Result<ContentSet> check_depot_era(const std::filesystem::path& path, Bytes bytes, std::uint8_t depth,
                                   bool full_load) {
  const Era era = KQ_TRY(json::read<Era>(as_text(bytes)));
  KQ_TRY(check_depot_descriptor(era));
  const std::filesystem::path root = KQ_TRY(canonical_parent(path, "depot root"));
  KQ_TRY(verify_pinned_asset(root, era.predecessor));
  parse_scene_ahead(root, era.presentation, SceneDocument::presentation);
  ContentSet predecessor = KQ_TRY(check_pinned_predecessor(
      root, era.predecessor, static_cast<std::uint8_t>(depth + 1), full_load));
  return admit_depot_era(std::move(predecessor), root, era, bytes);
}

Result<ContentSet> admit_depot_era(ContentSet p, const std::filesystem::path& root, const Era& era,
                                   ByteView bytes) {
  // The set comes from the caller, so it is tied to the descriptor's pin here before anything is
  // built on it.
  if (hex_text(p.current_identity) != era.predecessor.sha256) return fail("depot predecessor identity");

  const Bytes terms_bytes = KQ_TRY(reserve_pinned_asset(root, era.terms));
  Terms terms = KQ_TRY(json::read<Terms>(as_text(terms_bytes)));
  KQ_TRY(load_depot_terms(terms));
  const Bytes additions_bytes = KQ_TRY(reserve_pinned_asset(root, era.additions));
  const Additions additions = KQ_TRY(json::read<Additions>(as_text(additions_bytes)));
  KQ_TRY(load_depot_additions(additions));

  ScenePresentation presentation = KQ_TRY(load_scene_presentation(
      root, era.presentation, "depot scene root", DoorsBound{kDoorsBound, "depot doors reservation"}));
  // Refers into `presentation`; the call below moves out its manifest but leaves the doors in
  // place.
  const workday::Doors& doors = presentation.doors;

  const Digest identity = sha256_digest(bytes);
  ContentSet scene = KQ_TRY(check_presentation_contracts(presentation.root, std::move(presentation.manifest),
                                                         identity, kAssetLimit, std::nullopt, kPresentationContract));
  KQ_TRY(workday::check_workday_doors(doors, scene.manifest, scene.physical));
  KQ_TRY(check_depot_scene(p, scene, doors, additions));
  const Digest physical_identity = KQ_TRY(parse_identity_digest(scene.manifest.physical.sha256));

  // The contacts' solids, as indices into the depot scene's solids: the predecessor's come first.
  const std::uint64_t offset = p.physical.solids.size();
  LoadedDepot depot;
  depot.physical = scene.physical;
  depot.terms = std::move(terms);
  // With n solids in the predecessor, the list [1970, 1982] becomes {1970 + n, 1982 + n}.
  for (const auto& list : additions.contact_solids) {
    std::vector<std::uint64_t>& raised = depot.contact_solids.emplace_back();
    for (std::uint64_t index : list) raised.push_back(index + offset);
  }
  // Read before take_scene, since the returned set carries the depot's identity instead.
  depot.predecessor_identity = p.current_identity;
  depot.identity = identity;
  depot.physical_identity = physical_identity;

  // Neither pointer needs a test: check_depot_scene has refused a set without them.
  ResupplyPart& resupply = *p.workday->resupply_part;
  resupply.depot = identity;
  resupply.depot_record = std::move(depot);
  take_scene(p, std::move(scene));
  return p;
}

}  // namespace kq::content::depot
