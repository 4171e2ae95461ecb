/*
 * Checks a workday era document and folds it into the content set of its predecessor. Control runs
 * from the descriptor to the predecessor chain, then through equipment, presentation, doors and
 * offers, and on a full load the definitions; each step relies on values the earlier ones have
 * checked. The first failure ends the check. On success the predecessor's set is returned with the
 * new scene and a workday part that records both sides of the change.
 */
#include "kq/content/workday_era/workday_era.h"

#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/chain/parse_ahead.h"
#include "kq/content/equipment/equipment_definitions.h"
#include "kq/content/manifest/presentation_contracts.h"
#include "kq/content/manifest/presentation_document.h"
#include "kq/content/workday_era/era_root.h"
#include "kq/content/workday_era/workday_definitions.h"
#include "kq/content/workday_era/workday_doors.h"
#include "kq/content/workday_era/workday_offers.h"

namespace kq::content::workday {

namespace {

// Sizes in bytes, compared with the size each pin declares.
constexpr std::uint64_t kPresentationBound = 65536;
constexpr std::uint64_t kOffersBound = 8192;
constexpr std::uint64_t kDefinitionsBound = 8192;
constexpr std::uint64_t kDoorsBound = 262144;
constexpr std::int32_t kMinTurnMillidegreesPerSecond = 60;

// The largest asset count of each workday presentation version.
std::optional<std::uint64_t> presentation_asset_limit(std::string_view schema) {
  // Any other schema gives no limit, which the caller reports as unsupported.
  if (schema == "velquor.v4.workday-presentation/1") return 46;
  if (schema == "velquor.v4.workday-presentation/2") return 128;
  return std::nullopt;
}

Status check_approved_policy(const ContentSet& before, const ContentSet& after) {
  // Body and motion are compared by their pinned hashes, the physical body by its encoding. The
  // encodings are made only when both hashes match.
  const bool same = after.manifest.body.sha256 == before.manifest.body.sha256 &&
                    after.manifest.motion.sha256 == before.manifest.motion.sha256 &&
                    KQ_TRY(encode_body_envelope(after.physical.body)) ==
                        KQ_TRY(encode_body_envelope(before.physical.body));
  if (!same) return fail("workday changed approved body/motion/physical policy");
  return {};
}

// The routine the closure's service-hours check reads of the workday, from its definitions.
hours::Routine routine_of(const Definitions& d) {
  hours::Routine routine;
  routine.actor = d.actor.id;
  for (const Station& station : d.stations) routine.stations.push_back({station.id, station.semantic_id});
  routine.service_station = d.service_station;
  for (const ServiceSite& site : d.service_sites) routine.service_sites.push_back({site.phase, site.station});
  return routine;
}

}  // namespace

Result<ContentSet> check_workday_era(const std::filesystem::path& path, Bytes bytes,
                                     std::uint8_t depth, bool full_load) {
  Era era = KQ_TRY(json::read<Era>(as_text(bytes)));
  const std::filesystem::path era_root = KQ_TRY(canonical_parent(path, "workday root"));
  // Declared sizes are tested before any pinned file is opened. The definitions bound holds even
  // when this load does not read them.
  if (era.schema != kEraSchema || era.definitions.bytes > kDefinitionsBound ||
      era.offers.bytes > kOffersBound || era.presentation.bytes > kPresentationBound) {
    return fail("workday descriptor bound");
  }

  KQ_TRY(verify_pinned_asset(era_root, era.predecessor));
  parse_scene_ahead(era_root, era.presentation, SceneDocument::presentation);
  ContentSet before = KQ_TRY(check_pinned_predecessor(
      era_root, era.predecessor, static_cast<std::uint8_t>(depth + 1), full_load));
  // The predecessor may not already hold a workday, so a chain carries at most one.
  if (before.workday) return fail("workday predecessor");
  // The pinned hash must also be the identity the predecessor set ended on.
  if (KQ_TRY(parse_identity_digest(era.predecessor.sha256)) != before.current_identity) {
    return fail("workday predecessor");
  }

  const Bytes equipment_bytes = KQ_TRY(reserve_pinned_asset(era_root, era.equipment));
  const equipment::Definitions equipment =
      KQ_TRY(equipment::read_equipment_definitions(as_text(equipment_bytes)));
  // Guards the call to back() below.
  if (before.equipment_catalogues.empty()) return fail("workday requires equipment predecessor");
  // Compares the two parsed catalogues in encoded form, so a difference in layout alone between
  // the files does not count as a change.
  if (equipment::definitions_json(equipment) !=
      equipment::definitions_json(before.equipment_catalogues.back().definitions)) {
    return fail("workday retained equipment changed");
  }
  const std::uint64_t items = equipment.items.size();

  const Bytes presentation_bytes = KQ_TRY(reserve_pinned_asset(era_root, era.presentation));
  Presentation presentation = KQ_TRY(read_presentation_record(as_text(presentation_bytes)));
  // Copied because the manifest is moved into the contract check below, while the schema is still
  // needed there.
  const std::string schema = presentation.manifest.schema;
  const auto asset_limit = presentation_asset_limit(schema);
  if (!asset_limit) return fail("unsupported workday presentation schema");
  // The doors pin is resolved from the presentation's own directory, not from the era root.
  const std::filesystem::path presentation_root =
      KQ_TRY(canonical_parent(era_root / era.presentation.path, "presentation root"));

  // The identity is the hash of the era document itself, so a change to any pin in it gives a new
  // identity.
  const Digest identity = sha256_digest(bytes);
  ContentSet after = KQ_TRY(check_presentation_contracts(
      presentation_root, std::move(presentation.manifest), identity, *asset_limit, std::nullopt,
      schema));
  KQ_TRY(check_approved_policy(before, after));
  if (after.physical.turn_millidegrees_s < kMinTurnMillidegreesPerSecond) {
    return fail("workday requires positive per-tick turn budget");
  }

  if (presentation.doors.bytes > kDoorsBound) return fail("workday door geometry bound");
  const Bytes doors_bytes = KQ_TRY(reserve_pinned_asset(presentation_root, presentation.doors));
  Doors doors = KQ_TRY(read_workday_doors(as_text(doors_bytes)));
  // Uses the checked manifest and physical record of the new presentation, not the predecessor's.
  KQ_TRY(check_workday_doors(doors, after.manifest, after.physical));

  const Bytes offers_bytes = KQ_TRY(reserve_pinned_asset(era_root, era.offers));
  Offers offers = KQ_TRY(read_workday_offers(as_text(offers_bytes)));
  KQ_TRY(check_workday_offers(offers, items));

  // Both stay empty unless this is a full load; the result then has no definitions and no service
  // routine.
  std::optional<Definitions> definitions;
  std::optional<std::string> definitions_encoding;
  if (full_load) {
    const Bytes definitions_bytes = KQ_TRY(reserve_pinned_asset(era_root, era.definitions));
    definitions = KQ_TRY(read_workday_definitions(as_text(definitions_bytes)));
    // Comes last because the definitions are checked against the physical record, doors, offers
    // and item count together.
    definitions_encoding =
        KQ_TRY(check_workday_definitions(*definitions, after.physical, doors, offers, items));
  }

  const Digest presentation_physical = KQ_TRY(parse_identity_digest(after.manifest.physical.sha256));
  WorkdayPart part;
  part.era_root = era_root;
  part.physical = after.physical;
  // The predecessor's physical record, hash and identity are copied while `before` still describes
  // the old scene.
  part.predecessor_physical = before.physical;
  part.predecessor_physical_sha256 = before.manifest.physical.sha256;
  part.workday_identity = identity;
  part.workday_predecessor = before.current_identity;
  part.presentation_physical = presentation_physical;
  // The offers are copied here and the routine built next, before both sources are moved into the
  // part below.
  part.service.era_offers = offers.offers;
  if (definitions) part.service.routines.push_back(routine_of(*definitions));
  part.era = std::move(era);
  part.doors = std::move(doors);
  part.offers = std::move(offers);
  part.definitions = std::move(definitions);
  part.definitions_encoding = std::move(definitions_encoding);

  // Everything read from `after` must come before this line, which gives it up to `before`.
  take_scene(before, std::move(after));
  before.workday = std::move(part);
  return before;
}

}  // namespace kq::content::workday
