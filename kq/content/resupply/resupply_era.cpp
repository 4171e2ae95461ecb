/*
 * Admits a resupply scene on top of a set that already has its hunt part. The descriptor is
 * checked first, then the predecessor is loaded, and the new scene, doors, removals, offers and
 * appearance are each read through their pins and checked against what came before. The private
 * terms and routine are read only on a full load. All results are gathered first and written into
 * the predecessor set at the end, so an error leaves no partial set behind.
 */
#include "kq/content/resupply/resupply_era.h"

#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/chain/parse_ahead.h"
#include "kq/content/manifest/content_manifest.h"
#include "kq/content/manifest/presentation_contracts.h"
#include "kq/content/resupply/actor_appearance.h"
#include "kq/content/resupply/resupply_offers.h"
#include "kq/content/resupply/resupply_route.h"
#include "kq/content/resupply/resupply_scene_changes.h"
#include "kq/content/resupply/resupply_terms.h"
#include "kq/content/workday_era/era_root.h"
#include "kq/content/workday_era/workday_doors.h"
#include "kq/content/workday_era/workday_offers.h"

namespace kq::content::resupply {

namespace {

constexpr std::uint64_t kPresentationBound = 131072;
constexpr std::uint64_t kDoorsBound = 458752;
constexpr std::uint64_t kDoorRemovalsBound = 32768;
constexpr std::uint64_t kOffersBound = 8192;
constexpr std::uint64_t kAppearanceBound = 8192;
constexpr std::uint64_t kTermsPinBound = 8192;
constexpr std::uint64_t kRoutineBound = 16384;
constexpr std::uint64_t kSourceContractBound = 16384;
constexpr std::uint64_t kAssetLimit = 160;
constexpr std::string_view kPresentationContract = "velquor.v4.resupply-presentation/1";

// The private files, read only with the private-payload flag.
struct Private {
  Terms terms;
  workday::Definitions routine;
  // Text written out again from the checked records, kept beside them.
  std::string terms_bytes;
  std::string routine_bytes;
};

// The order matters: the terms must match the public offers before the route is checked, because
// the route check uses those terms together with the new scene's physics and doors.
Result<Private> check_private_payload(const std::filesystem::path& root, const Era& era,
                                      const workday::Offers& offers, const Physical& physical,
                                      const workday::Doors& doors) {
  KQ_TRY(verify_pinned_asset(root, era.source_contract));
  const Bytes terms_file = KQ_TRY(reserve_pinned_asset(root, era.terms));
  Private out;
  out.terms = KQ_TRY(reserve_resupply_terms(as_text(terms_file)));
  // The two lists are offset by one: public offer 1 must equal private offer 0, and public offer 2
  // private offer 1. Public offer 0 is not compared here.
  if (!(offers.offers[1] == out.terms.offers[0]) || !(offers.offers[2] == out.terms.offers[1])) {
    return fail("private/public Orla terms differ");
  }
  const Bytes routine_file = KQ_TRY(reserve_pinned_asset(root, era.routine));
  out.routine = KQ_TRY(workday::read_workday_definitions(as_text(routine_file)));
  out.routine_bytes = KQ_TRY(check_resupply_route(out.routine, physical, doors, out.terms));
  // Serialized from the parsed terms, so this need not equal the file's bytes.
  out.terms_bytes = serialize_provisioning_terms(out.terms);
  return out;
}

}  // namespace

// Works from the descriptor alone, so an oversized pin is refused before its file is opened.
// Limits are inclusive. The source contract must also carry the digest compiled into the program,
// so a pack cannot bring a different contract with a matching pin.
Status check_resupply_descriptor(const Era& era) {
  const bool within = era.schema == kEraSchema && era.presentation.bytes <= kPresentationBound &&
                      era.doors.bytes <= kDoorsBound &&
                      era.door_removals.bytes <= kDoorRemovalsBound &&
                      era.offers.bytes <= kOffersBound && era.appearance.bytes <= kAppearanceBound &&
                      era.terms.bytes <= kTermsPinBound && era.routine.bytes <= kRoutineBound &&
                      era.source_contract.bytes <= kSourceContractBound &&
                      era.source_contract.sha256.size() == 64 &&
                      era.source_contract.sha256 == compiled_source_contract_pin();
  if (!within) return fail("resupply descriptor schema/reservation");
  return {};
}

Result<ContentSet> check_resupply_era(const std::filesystem::path& path, Bytes bytes,
                                      std::uint8_t depth, bool full_load) {
  Era era = KQ_TRY(json::read<Era>(as_text(bytes)));
  KQ_TRY(check_resupply_descriptor(era));
  const std::filesystem::path root = KQ_TRY(canonical_parent(path, "resupply root"));
  // The predecessor's pin is verified before the costly load of the chain below it.
  KQ_TRY(verify_pinned_asset(root, era.predecessor));
  parse_scene_ahead(root, era.presentation, SceneDocument::manifest);
  // Goes one level further down the chain; the sum is an int, hence the cast back to the depth's
  // type.
  ContentSet predecessor = KQ_TRY(check_pinned_predecessor(
      root, era.predecessor, static_cast<std::uint8_t>(depth + 1), full_load));
  return admit_resupply_era(std::move(predecessor), root, std::move(era), bytes, full_load);
}

// Does not repeat check_resupply_descriptor, so a direct caller must have run it on the same era.
// The bytes must be the descriptor's own, because the identity is their digest.
Result<ContentSet> admit_resupply_era(ContentSet P, const std::filesystem::path& root, Era era,
                                      ByteView bytes, bool full_load) {
  // The set must be the very one the descriptor pins, have a hunt part and not yet have a resupply
  // part. The workday is tested before it is dereferenced.
  if (hex_text(P.current_identity) != era.predecessor.sha256 || !P.workday ||
      !P.workday->hunt_part || P.workday->resupply_part) {
    return fail("resupply requires hunt predecessor");
  }

  const Bytes manifest_bytes = KQ_TRY(reserve_pinned_asset(root, era.presentation));
  Manifest manifest = KQ_TRY(read_content_manifest_record(as_text(manifest_bytes)));
  // The scene's own files are found from the folder of the presentation file, not from the pack
  // root: with a presentation at scene/a.json that is the scene folder.
  const std::filesystem::path scene_root =
      KQ_TRY(canonical_parent(root / era.presentation.path, "resupply scene root"));
  const Digest identity = sha256_digest(bytes);
  ContentSet N = KQ_TRY(check_presentation_contracts(scene_root, std::move(manifest), identity,
                                                     kAssetLimit, std::nullopt,
                                                     kPresentationContract));

  const Bytes doors_bytes = KQ_TRY(reserve_pinned_asset(root, era.doors));
  workday::Doors doors = KQ_TRY(workday::read_workday_doors(as_text(doors_bytes)));
  // Checked against the new scene, N, because that is where these doors will stand.
  KQ_TRY(workday::check_workday_doors(doors, N.manifest, N.physical));

  const Bytes removals_bytes = KQ_TRY(reserve_pinned_asset(root, era.door_removals));
  const auto removals = KQ_TRY(json::read<std::vector<DoorRemoval>>(as_text(removals_bytes)));
  // Compares old and new scene with the doors and the listed removals at hand, so it has to follow
  // the door check.
  KQ_TRY(check_resupply_scene_changes(P, N, doors, removals));

  const Bytes offers_bytes = KQ_TRY(reserve_pinned_asset(root, era.offers));
  workday::Offers offers = KQ_TRY(workday::read_workday_offers(as_text(offers_bytes)));
  KQ_TRY(check_resupply_offers(offers, P.workday->offers));

  const Bytes appearance_bytes = KQ_TRY(reserve_pinned_asset(root, era.appearance));
  Appearance appearance = KQ_TRY(json::read<Appearance>(as_text(appearance_bytes)));
  KQ_TRY(check_actor_appearance(appearance));
  // The appearance check has already limited this to ten modules with different digests.
  for (const FilePin& module : appearance.modules) KQ_TRY(verify_pinned_asset(root, module));
  KQ_TRY(verify_pinned_asset(root, appearance.motion));
  KQ_TRY(verify_pinned_asset(root, era.bread_ready));
  KQ_TRY(verify_pinned_asset(root, era.bread_spoiled));

  // Stays empty without a full load; the part's terms, routine and their bytes then keep their
  // default values.
  std::optional<Private> payload;
  if (full_load) payload = KQ_TRY(check_private_payload(root, era, offers, N.physical, doors));

  // The last step that can fail; from here on the code only assembles and stores.
  const Digest physical_digest = KQ_TRY(parse_identity_digest(N.manifest.physical.sha256));
  ResupplyPart part;
  part.identity = identity;
  part.root = root;
  // Copied because N is still handed over whole below.
  part.physical = N.physical;
  // The descriptor is moved away here, so any new use of its pins must come earlier.
  part.era = std::move(era);
  part.doors = std::move(doors);
  part.offers = std::move(offers);
  part.appearance = std::move(appearance);
  if (payload) {
    part.terms = std::move(payload->terms);
    part.routine = std::move(payload->routine);
    part.terms_bytes = std::move(payload->terms_bytes);
    part.routine_bytes = std::move(payload->routine_bytes);
  }
  // Saved before take_scene receives P by reference.
  part.predecessor_digest = P.current_identity;
  part.physical_digest = physical_digest;

  take_scene(P, std::move(N));
  // Once this is set, the entry check refuses a second resupply era on the same set.
  P.workday->resupply_part = std::move(part);
  return P;
}

}  // namespace kq::content::resupply
