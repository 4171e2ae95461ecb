/*
 * Admits one expedition era document and gives back its predecessor's set advanced to the
 * expedition scene. The document and its pins are compared with the pinned digests first, then the
 * predecessor is loaded, and the new scene is built beside it and compared with it. Appearance and
 * dialogue are read on each load, the definitions only with `full_load`. The predecessor's set is
 * changed only after these checks, and the notice placement is tested last, on the joined set. A
 * failing step returns its error and no set.
 */
#include "kq/content/expedition/expedition_era.h"

#include <span>

#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/chain/parse_ahead.h"
#include "kq/content/chain/text_rules.h"
#include "kq/content/expedition/expedition_era_document.h"
#include "kq/content/manifest/presentation_contracts.h"
#include "kq/content/manifest/scene_presentation.h"
#include "kq/content/notice/notice_placement.h"
#include "kq/content/workday_era/era_root.h"

namespace kq::content::expedition {

namespace {

constexpr std::string_view kPresentationSchema = "velquor.v4.expedition-presentation/1";

// Inclusive limits on the length a pin declares: a dialogue pin of 16384 bytes passes, and one of
// 16385 is refused before its file is opened.
constexpr std::uint64_t kPresentationBound = 1048576;
constexpr std::uint64_t kDefinitionsBound = 65536;
constexpr std::uint64_t kAppearanceBound = 16384;
constexpr std::uint64_t kDialogueBound = 16384;
constexpr std::uint64_t kSourceContractBound = 65536;
constexpr std::uint64_t kSelectionBound = 524288;

// The fixed shape of the one expedition scene.
constexpr std::size_t kPredecessorPlacements = 154;
// Counts are compared for equality, so 2075 - 154 = 1921 placements must be added, no more and no
// fewer.
constexpr std::size_t kPlacements = 2075;
constexpr std::size_t kAssets = 209;
constexpr std::size_t kFloors = 18178;
constexpr std::size_t kSolids = 84887;
constexpr std::int32_t kEastBound = 968000;

// Only the digest must be equal; the declared length is merely limited here. Without a bound any
// length passes.
bool pinned(const FilePin& pin, std::string_view digest, std::optional<std::uint64_t> bound) {
  return pin.sha256 == digest && (!bound || pin.bytes <= *bound);
}

// The document is the pinned one and each pin names its pinned file within its bound.
bool is_selected_era(const Era& era, Bytes bytes, const Pins& pins) {
  // The digest covers the raw bytes, so one added space is refused although the document still
  // parses.
  return era.schema == kEraSchema && hex_text(sha256_digest(bytes)) == pins.era &&
         pinned(era.predecessor, pins.predecessor, std::nullopt) &&
         pinned(era.presentation, pins.presentation, kPresentationBound) &&
         pinned(era.definitions, pins.definitions, kDefinitionsBound) &&
         pinned(era.appearance, pins.appearance, kAppearanceBound) &&
         pinned(era.dialogue, pins.dialogue, kDialogueBound) &&
         pinned(era.source_contract, pins.source_contract, kSourceContractBound) &&
         pinned(era.selection, pins.selection, kSelectionBound);
}

// Dereferences `p.workday`, so the caller must have tested it. Counts are compared before the
// costlier comparisons of content.
bool keeps_retained_scene(const ContentSet& p, const ContentSet& n, const workday::Doors& doors,
                          std::string_view predecessor_pin) {
  const WorkdayPart& w = *p.workday;
  if (hex_text(p.current_identity) != predecessor_pin || w.expedition_part) return false;
  // The exact counts also keep `subspan` and `first` below within range.
  if (p.manifest.placements.size() != kPredecessorPlacements || n.manifest.placements.size() != kPlacements ||
      n.manifest.assets.size() != kAssets) {
    return false;
  }
  if (n.physical.floors.size() != kFloors || n.physical.solids.size() != kSolids) return false;
  if (!begins_with_rows(n.physical.floors, p.physical.floors) || !begins_with_rows(n.physical.solids, p.physical.solids)) {
    return false;
  }
  const std::span<const Placement> placements = n.manifest.placements;
  for (const Placement& added : placements.subspan(kPredecessorPlacements)) {
    if (!added.render_faces) return false;
  }
  if (!same_pin_content(n.manifest.body, p.manifest.body) || !same_pin_content(n.manifest.motion, p.manifest.motion)) {
    return false;
  }
  // New asset names are allowed; a name the predecessor already has must keep its content.
  if (map_changes_entries(p.manifest.assets, n.manifest.assets)) return false;
  if (encode_manifest_placements(p.manifest.placements) !=
      encode_manifest_placements(placements.first(kPredecessorPlacements))) {
    return false;
  }
  if (workday::encode_workday_doors(doors) != workday::encode_workday_doors(current_doors(w))) {
    return false;
  }
  const Domain& before = p.physical.domain;
  const Domain& after = n.physical.domain;
  // Only the upper east end may move, and only to 968000: 967999 is refused, as is any change to
  // the north range.
  return after.east[0] == before.east[0] && after.east[1] == kEastBound && after.north == before.north;
}

// A physical record without its rows, in `domain`: what the expedition may not change.
Physical meaning_of(const Physical& physical, const Domain& domain) {
  Physical copy = without_rows(physical);
  copy.domain = domain;
  return copy;
}

// Relies on `keeps_retained_scene` having passed, because rows and domain are set aside here. Both
// sides get the predecessor's domain, so the moved east bound is no difference, while a walking
// speed of 1500 instead of 1400 is.
Status check_original_meaning(const ContentSet& p, const ContentSet& n) {
  if (!KQ_TRY(keeps_manifest_meaning(p.manifest, n.manifest, true))) {
    return fail("expedition changed original scene meaning");
  }
  // The rows are left out of both sides: the retained ones were compared already and the added
  // ones are the expedition's.
  if (KQ_TRY(encode_physical_rules(meaning_of(n.physical, p.physical.domain))) !=
      KQ_TRY(encode_physical_rules(meaning_of(p.physical, p.physical.domain)))) {
    return fail("expedition changed original scene meaning");
  }
  return ok();
}

// A loader in `sources` replaces the dispatcher entirely. The caller has already raised `depth` by
// one.
Result<ContentSet> load_predecessor(const EraSources& sources, const std::filesystem::path& root, const FilePin& pin,
                                    std::uint8_t depth, bool full_load) {
  if (sources.load_predecessor) return sources.load_predecessor(root, pin, depth, full_load);
  return check_pinned_predecessor(root, pin, depth, full_load);
}

}  // namespace

Status check_expedition_scene(const ContentSet& p, const ContentSet& n, const workday::Doors& doors,
                              std::string_view predecessor_pin) {
  if (!p.workday) return fail("expedition requires played workday");
  if (!keeps_retained_scene(p, n, doors, predecessor_pin)) {
    return fail("expedition changed retained scene or selected addition");
  }
  return check_original_meaning(p, n);
}

Result<ContentSet> check_expedition_era(const std::filesystem::path& path, Bytes bytes, std::uint8_t depth,
                                        bool full_load) {
  return check_expedition_era(path, std::move(bytes), depth, full_load, EraSources{});
}

// `path` only gives the directory the pins are resolved in; the document itself comes from
// `bytes`. A path without a directory fails as "expedition root".
Result<ContentSet> check_expedition_era(const std::filesystem::path& path, Bytes bytes, std::uint8_t depth,
                                        bool full_load, const EraSources& sources) {
  // Reading comes before the identity test, so a malformed document answers with the reader's
  // error.
  Era era = KQ_TRY(json::read<Era>(as_text(bytes)));
  if (!is_selected_era(era, bytes, sources.pins)) return fail("selected expedition component identity/reservation");
  const std::filesystem::path root = KQ_TRY(canonical_parent(path, "expedition root"));

  // Nothing is taken from this call; the presentation is loaded, and its errors returned, after
  // the predecessor.
  parse_scene_ahead(root, era.presentation, SceneDocument::presentation);
  // The predecessor is reserved against the pin, and the bytes reserved are the ones walked.
  ContentSet p = KQ_TRY(
      load_predecessor(sources, root, era.predecessor, static_cast<std::uint8_t>(depth + 1), full_load));

  ScenePresentation presentation =
      KQ_TRY(load_scene_presentation(root, era.presentation, "expedition scene root", std::nullopt));
  // Refers into `presentation`, which must stay alive through the door and scene checks; only its
  // manifest is moved out below.
  const workday::Doors& doors = presentation.doors;
  const Digest era_digest = sha256_digest(bytes);
  ContentSet n = KQ_TRY(check_presentation_contracts(presentation.root, std::move(presentation.manifest),
                                                     era_digest, kAssets, std::nullopt, kPresentationSchema));
  KQ_TRY(workday::check_workday_doors(doors, n.manifest, n.physical));
  KQ_TRY(check_expedition_scene(p, n, doors, sources.pins.predecessor));

  Appearance appearance;
  {
    const Bytes appearance_bytes = KQ_TRY(reserve_pinned_asset(root, era.appearance));
    appearance = KQ_TRY(read_expedition_appearance(as_text(appearance_bytes)));
  }
  KQ_TRY(check_expedition_appearance(appearance));
  for (const FilePin& module : appearance.modules) KQ_TRY(verify_pinned_asset(root, module));
  KQ_TRY(verify_pinned_asset(root, appearance.motion));

  Dialogue dialogue;
  {
    const Bytes dialogue_bytes = KQ_TRY(reserve_pinned_asset(root, era.dialogue));
    dialogue = KQ_TRY(read_dialogue(as_text(dialogue_bytes)));
  }
  KQ_TRY(check_gate_dialogue(dialogue));

  // The private files: opened only with the private-payload flag.
  std::optional<Definitions> definitions;
  // Holds the text exactly as read, and goes into the contract beside the record parsed from it.
  std::optional<std::string> definitions_bytes;
  if (full_load) {
    const Bytes read = KQ_TRY(reserve_pinned_asset(root, era.definitions));
    definitions_bytes = std::string(as_text(read));
    definitions = KQ_TRY(read_expedition_definitions(*definitions_bytes));
    EmbeddedDocuments& documents = sources.documents ? *sources.documents : embedded_documents();
    KQ_TRY(check_expedition_definitions(*definitions, documents, sources.definitions));
    KQ_TRY(verify_pinned_asset(root, era.source_contract));
    KQ_TRY(verify_pinned_asset(root, era.selection));
  }

  // Taken while `n` still has its manifest, as `take_scene` consumes `n` below. The predecessor's
  // digest is likewise copied before `p` gets the new scene.
  const Digest physical_digest = KQ_TRY(parse_identity_digest(n.manifest.physical.sha256));
  ExpeditionPart part;
  part.identity = n.current_identity;
  part.pin = physical_digest;
  part.contract.root = root;
  part.contract.physical = n.physical;
  part.contract.predecessor_digest = p.current_identity;
  part.contract.definitions = std::move(definitions);
  part.contract.definitions_bytes = std::move(definitions_bytes);

  WorkdayPart& w = *p.workday;
  // The actor must be copied out before the next line moves `appearance` away.
  w.service.expedition_actor = appearance.actor;
  part.contract.appearance = std::move(appearance);
  part.contract.dialogue = std::move(dialogue);
  w.expedition_part = std::move(part);
  // From here `p` holds the expedition scene, which the notice placement is checked against. `w`
  // refers into `p` and is used again below, so the workday part must stay in place.
  take_scene(p, std::move(n));

  notice::Catalogue catalogue = KQ_TRY(load_notice_catalogue(sources.notice_catalogue, sources.notice_pins));
  KQ_TRY(check_notice_placement(catalogue, p, sources.notice_pins));
  w.notice_catalogue = std::move(catalogue);
  return p;
}

}  // namespace kq::content::expedition
