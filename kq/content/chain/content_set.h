// The loaded content of one era chain: built by the root manifest's step, extended by every era
// step above it and moved from level to level, never shared.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "kq/base/sha256.h"
#include "kq/content/captain/captain_records.h"
#include "kq/content/equipment/equipment_definitions.h"
#include "kq/content/depot/depot_records.h"
#include "kq/content/expedition/expedition_contract.h"
#include "kq/content/fitted/greatsword_art.h"
#include "kq/content/grounded_defeat/grounded_defeat_records.h"
#include "kq/content/hours/service_inputs.h"
#include "kq/content/hunt/hunt_definitions.h"
#include "kq/content/hunt/hunt_era_document.h"
#include "kq/content/manifest/content_manifest.h"
#include "kq/content/manifest/presentation_settings.h"
#include "kq/content/melee/melee_definitions.h"
#include "kq/content/melee/melee_era_document.h"
#include "kq/content/notice/notice_catalogue.h"
#include "kq/content/readiness/readiness_presentation.h"
#include "kq/content/readiness/readiness_records.h"
#include "kq/content/recovery/recovery_records.h"
#include "kq/content/resupply/resupply_records.h"
#include "kq/content/traversal/traversal_records.h"
#include "kq/content/workday_era/workday_definitions.h"
#include "kq/content/workday_era/workday_descriptor.h"
#include "kq/content/workday_era/workday_doors.h"
#include "kq/content/world/physical.h"

namespace kq::content {

// The SHA-256 of an era document's bytes, compared as raw bytes.
using Identity = Digest;

// (predecessor, successor).
struct Link {
  Identity predecessor{};
  Identity successor{};
  friend bool operator==(const Link&, const Link&) = default;
};

// One traversal era admitted after the workday era. The traversal step keeps its content beside
// the three identities every query reads.
struct EraRecord {
  Identity predecessor{};
  Identity identity{};
  Digest pin{};
  // traversal era: `pin` is the era's physical digest (the SHA-256 its manifest pins for the
  // physical record), which the notice selection compares; beside it the physical record, the
  // selection and the doors, kept only when they differ from the predecessor's current doors.
  Physical physical{};
  traversal::Selection selection{};
  std::optional<workday::Doors> doors{};
};

struct ExpeditionPart {
  Identity identity{};
  Digest pin{};
  // expedition era: `identity` is its era digest, `pin` its presentation's physical digest.
  expedition::Contract contract = {};
};

// What the recovery scene era admitted: a copy of its scene's physical record and its
// identities.
struct RecoverySceneRecord {
  Physical physical;
  Identity predecessor_identity{};
  Identity identity{};
  Digest physical_identity{};
};

struct RecoveryPart {
  Identity identity{};
  std::optional<Identity> scene;
  // ---- player recovery era: the pack's terms and cohort as read and compared, and the
  // identity of the set it stands on (the depot era's). `scene` is the identity of the record
  // below once the recovery scene era has set it.
  recovery::Terms terms;
  recovery::Cohort cohort;
  Identity predecessor_identity{};
  // ---- recovery scene era
  std::optional<RecoverySceneRecord> scene_record;
};

// What the resupply scene era admitted: its scene, its doors (in force for later eras unless a
// newer era record carries doors) and, with the private-payload flag, its routine.
struct ResupplySceneRecord {
  Physical physical;
  workday::Doors doors;
  std::optional<workday::Definitions> routine;
  std::optional<std::string> routine_json;
  Identity predecessor_identity{};
  Identity identity{};
  Digest physical_identity{};
};

// What the depot era admitted: a copy of its scene's physical record (the resupply scene's with
// the depot's floors and solids appended), the terms, each contact's solids as indices into that
// record's solids, and its identities.
struct LoadedDepot {
  Physical physical;
  depot::Terms terms;
  std::vector<std::vector<std::uint64_t>> contact_solids;
  Identity predecessor_identity{};
  Identity identity{};
  Digest physical_identity{};
};

struct ResupplyPart {
  Identity identity{};
  std::optional<Identity> scene;
  std::optional<Identity> depot;
  // ---- resupply era: the contract its step admitted (`identity` is the era document's
  // SHA-256; `scene` and `depot` are the identities of the records below once they are set).
  std::filesystem::path root;
  Physical physical;
  resupply::Era era;
  workday::Doors doors;
  workday::Offers offers;
  resupply::Appearance appearance;
  std::optional<resupply::Terms> terms;        // private payload only
  std::optional<workday::Definitions> routine;  // private payload only
  std::optional<std::string> terms_bytes;
  std::optional<std::string> routine_bytes;
  Identity predecessor_digest{};
  Digest physical_digest{};
  // ---- resupply scene era
  std::optional<ResupplySceneRecord> scene_record;
  // ---- depot era (`depot` above is its identity)
  std::optional<LoadedDepot> depot_record;
};

// The hunt era record: `identity` is the SHA-256 of the hunt era document.
struct HuntPart {
  Identity identity{};
  // hunt era
  std::filesystem::path era_root;
  Physical physical;
  hunt::Era era;
  hunt::Definitions definitions;
  Bytes definitions_bytes;
  Identity predecessor{};
  // The hunt scene's physical pin, as 32 bytes.
  Digest physical_digest{};
};

// The melee era record: `identity` is the SHA-256 of the melee era document.
struct MeleePart {
  Identity identity{};
  // melee era
  std::filesystem::path era_root;
  melee::Era era;
  melee::Definitions definitions;
  Bytes definitions_bytes;
  Identity predecessor{};
};

namespace captain {
struct HalvingPlan;
}  // namespace captain

// The captain selection era: `identity` is the SHA-256 of its document, `predecessor` the
// identity of the set it was admitted on. The route is kept only with the private-payload flag,
// the halving plan (shared, read-only) only for the selection with halving art.
struct CaptainPart {
  Identity identity{};
  Identity predecessor{};
  std::filesystem::path pack_root{};
  captain::Era era{};
  std::optional<captain::Route> route{};
  std::shared_ptr<const captain::HalvingPlan> halving_plan{};
};

// ---- readiness era: `predecessor` is the approved predecessor's identity (the set it stands
// on), `first` the SHA-256 of the era document and `second` its identity digest (the same value);
// beside them the clocks it pins, their document's SHA-256 and the presentation, when pinned.
struct ReadinessPart {
  Identity predecessor{};
  Identity first{};
  Identity second{};
  Digest definitions_digest{};
  readiness::Definitions definitions{};
  std::optional<readiness_presentation::Presentation> presentation{};
};

// The fitted weapon era record: `identity` is the SHA-256 of the fitted envelope, `base` the
// stable base it stands on, `art` the admitted fitted weapon art (with its document digest and
// the pack root its pins were reserved against). The fitted chain's links, stable base first,
// are in both link lists of the workday part.
struct FittedWeaponPart {
  Identity identity{};
  Identity base{};
  greatsword_art::Art art;
};

// ---- grounded defeat era: the canonical directory of its descriptor, the descriptor as read,
// the identity of the set it stands on and the descriptor's SHA-256.
struct GroundedDefeatPart {
  std::filesystem::path root;
  grounded_defeat::Era era{};
  Identity predecessor{};
  Identity identity{};
};

// What the workday era and the eras above it add. Each optional part is filled by the era step
// named for it, which also keeps its own records there.
struct WorkdayPart {
  // Made in content_set.cpp: copying, moving or destroying a part touches every record type of
  // every era, which each file that copies one would otherwise compile anew.
  WorkdayPart();
  WorkdayPart(const WorkdayPart&);
  WorkdayPart(WorkdayPart&&) noexcept;
  WorkdayPart& operator=(const WorkdayPart&);
  WorkdayPart& operator=(WorkdayPart&&) noexcept;
  ~WorkdayPart();

  std::vector<EraRecord> era_records;
  std::vector<Link> admitted_links;
  std::vector<Link> ancestry_links;
  std::optional<ExpeditionPart> expedition_part;
  std::optional<notice::Catalogue> notice_catalogue;
  std::optional<RecoveryPart> recovery_part;
  std::optional<ResupplyPart> resupply_part;
  std::optional<HuntPart> hunt_part;
  std::optional<MeleePart> melee_part;
  std::optional<FittedWeaponPart> fitted_weapon_part;
  std::optional<GroundedDefeatPart> grounded_defeat_part;
  std::optional<CaptainPart> captain_part;
  std::optional<ReadinessPart> readiness_part;
  Identity workday_identity{};
  Identity workday_predecessor{};
  // What the workday era itself admitted: its canonical directory and descriptor, the new and
  // the predecessor's physical records (and the predecessor manifest's physical pin digest
  // text), the doors and offers, and with the private-payload flag the definitions and their
  // encoding.
  std::filesystem::path era_root;
  workday::Era era;
  Physical physical;
  Physical predecessor_physical;
  std::string predecessor_physical_sha256;
  Digest presentation_physical{};
  workday::Doors doors;
  workday::Offers offers;
  std::optional<workday::Definitions> definitions;
  std::optional<std::string> definitions_encoding;
  // What the closure's service-hours check reads.
  hours::ServiceInputs service;
};

struct ContentSet {
  // Made in content_set.cpp, as a workday part's are.
  ContentSet();
  ContentSet(const ContentSet&);
  ContentSet(ContentSet&&) noexcept;
  ContentSet& operator=(const ContentSet&);
  ContentSet& operator=(ContentSet&&) noexcept;
  ~ContentSet();

  // Directory against which file pins are reserved.
  std::filesystem::path pack_root;
  Manifest manifest;
  Physical physical;
  Settings settings;
  std::optional<WorkdayPart> workday;
  // The equipment catalogues admitted below the workday era, the oldest first.
  std::vector<equipment::EquipmentCatalogue> equipment_catalogues;
  // The identity of the newest era admitted; its lower-case hexadecimal text is the chain's
  // content identity.
  Identity current_identity{};
  // The digest of the root content manifest; era steps leave it unchanged.
  Identity root_identity{};
};

// An era's scene becomes the chain's newest: `set` takes the pack root, manifest, physical
// record and identity of `scene` (the set its presentation was checked into, under the era's
// identity) and keeps everything else.
void take_scene(ContentSet& set, ContentSet&& scene);

// ---- queries over a workday part ----

// Whether `digest` is the identity of an era loaded into the part.
bool is_loaded_record_digest(const WorkdayPart& w, const Identity& digest);
// Follows links back from `start` to the loaded era it descends from; nothing for a cycle, a
// fork, a dead end or a walk longer than 21 steps.
std::optional<Identity> find_loaded_ancestor(const WorkdayPart& w, const Identity& start);
// Whether the link (p, s) is in both lists and both ends descend from the same loaded era.
bool share_loaded_ancestor(const WorkdayPart& w, const Identity& p, const Identity& s);
// The pin of the era record (else the expedition part) whose identity is the loaded ancestor.
std::optional<Digest> find_ancestor_record_pin(const WorkdayPart& w, const Identity& digest);
// The doors in force: those of the newest traversal era record that carries doors, else the
// workday era's when no resupply era is admitted, else the resupply scene's or the resupply
// era's own.
const workday::Doors& current_doors(const WorkdayPart& w);

}  // namespace kq::content
