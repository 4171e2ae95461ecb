/*
 * Decides whether a manifest may become a content set. The checks run from the manifest's header
 * limits through its physical record, values and art sections to the pinned files, and the first
 * failure ends the run, so their order decides which error a manifest with several faults reports.
 * The scene's and art's files are verified last, after the checks on the manifest's own values. A
 * set is filled in only when every step has passed.
 */
#include "kq/content/manifest/presentation_contracts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "kq/base/error_text.h"
#include "kq/content/world/physical_rules.h"
#include "kq/content/workday_era/era_root.h"
#include "kq/content/world/render_source.h"

namespace kq::content {

namespace {

constexpr std::string_view kRootSchema = "velquor.v4.content/1";
constexpr std::string_view kExpeditionSchema = "velquor.v4.expedition-presentation/1";

// A manifest must list each of these exactly once, in any order. Adding a name here refuses every
// manifest that lacks it.
constexpr std::array<std::string_view, 13> kClipNames = {
    "Idle",          "Walk",          "Run",          "WalkBackward",  "WalkStrafeLeft",
    "WalkStrafeRight", "RunBackward", "RunStrafeLeft", "RunStrafeRight", "TurnLeft90",
    "TurnRight90",   "PivotLeft",     "PivotRight"};

// The default number of placements when the caller gives none. Schemas match as whole strings,
// version included: "velquor.v4.workday-presentation/2" gets 128, but the same name with "/1"
// falls through to 64.
std::uint64_t contract_placement_limit(std::string_view schema) {
  if (schema == "velquor.v4.hunt-presentation/1" || schema == "velquor.v4.depot-presentation/1" ||
      schema == "velquor.v4.resupply-presentation/1" ||
      schema == "velquor.v4.recovery-presentation/1") {
    return 160;
  }
  if (schema == "velquor.v4.workday-presentation/2") return 128;
  if (schema == kExpeditionSchema) return 2075;
  return 64;
}

bool clips_closed(const std::vector<std::string>& clips) {
  // The size test makes the counts below sufficient: 13 entries with each of 13 names found once
  // leave no room for a stranger. Without it, a 14th clip "Extra" would pass.
  if (clips.size() != kClipNames.size()) return false;
  return std::all_of(kClipNames.begin(), kClipNames.end(), [&](std::string_view name) {
    return std::count(clips.begin(), clips.end(), name) == 1;
  });
}

// The bound is inclusive on both sides: with 1000, both 1000 and -1000 pass and the next float
// beyond fails.
bool within(float value, float bound) { return std::isfinite(value) && std::fabs(value) <= bound; }

bool placement_valid(const Placement& placement, const Manifest& manifest, float position_bound) {
  if (!manifest.assets.contains(placement.asset)) return false;
  if (placement.render_faces && !check_render_source_selection(*placement.render_faces)) return false;
  // Yaw has no range, only finiteness, so 1e30 is accepted.
  if (!std::isfinite(placement.yaw)) return false;
  for (float p : placement.position) {
    if (!within(p, position_bound)) return false;
  }
  for (float s : placement.scale) {
    // Both ends are allowed. The lower one also shuts out zero and negative scales, so a placement
    // can be neither flattened nor mirrored.
    if (!std::isfinite(s) || s < 0.001f || s > 100.0f) return false;
  }
  return true;
}

Status check_values(const Manifest& manifest, std::uint64_t asset_limit, std::string_view schema) {
  // An expedition gets the wider bound for each of the three axes, height included.
  const float position_bound = schema == kExpeditionSchema ? 1150.0f : 1000.0f;
  // Clips, asset count and placements share one error text, so the text alone doesn't tell which
  // of them failed.
  if (!clips_closed(manifest.clips)) return fail("presentation values/clip closure");
  if (manifest.assets.size() > asset_limit) return fail("presentation values/clip closure");
  for (const auto& placement : manifest.placements) {
    if (!placement_valid(placement, manifest, position_bound)) {
      return fail("presentation values/clip closure");
    }
  }
  return ok();
}

Status check_physical_limits(const Physical& physical) {
  // Both ranges include their ends: 1 to 10000 for the walking speed and 1 to 60 for the held
  // expiry.
  if (physical.floors.empty() || physical.walk_mm_s < 1 || physical.walk_mm_s > 10000 ||
      physical.held_expiry_ticks < 1 || physical.held_expiry_ticks > 60) {
    return fail("physical limits");
  }
  return ok();
}

// The art sections in their order: outside an expedition presentation a section is refused,
// inside one it must pass its own check (the fields section's plot asset must also be a scene
// asset).
Status check_art_sections(const Manifest& m, std::string_view schema) {
  // Runs before a section's own check, so a malformed section under the wrong schema is reported
  // as misplaced, not as malformed.
  const auto outside = [&](std::string_view name) -> Status {
    if (schema != kExpeditionSchema) return fail(std::string(name) + " art outside a traversal scene");
    return ok();
  };
  if (m.bow) {
    KQ_TRY(outside("bow"));
    KQ_TRY(check_bow_art(*m.bow, m.fit));
  }
  if (m.rest) {
    KQ_TRY(outside("rest"));
    KQ_TRY(check_rest_art(*m.rest, m.fit));
  }
  if (m.fishing) {
    KQ_TRY(outside("fishing"));
    KQ_TRY(check_fishing_art(*m.fishing, m.fit));
  }
  if (m.fields) {
    KQ_TRY(outside("fields"));
    KQ_TRY(check_fields_art(*m.fields, m.fit));
    // Looked up only after the section has passed its own check, so a broken section hides a
    // missing plot asset.
    if (!m.assets.contains(m.fields->plot_asset)) return fail("fields art plot asset");
  }
  if (m.jory) {
    KQ_TRY(outside("jory"));
    KQ_TRY(check_jory_art(*m.jory, m.fit));
  }
  if (m.needs) {
    KQ_TRY(outside("needs"));
    KQ_TRY(check_needs_art(*m.needs, m.fit));
  }
  if (m.tabletop) {
    KQ_TRY(outside("tabletop"));
    // Takes the whole manifest, where the other section checks take only the section and the body
    // fit.
    KQ_TRY(check_tabletop_art(*m.tabletop, m));
  }
  if (m.books) {
    KQ_TRY(outside("books"));
    KQ_TRY(check_books_art(*m.books, m.fit));
  }
  return ok();
}

// The pins of the present art sections, in the sections' order, each verified and released
// before the next.
Status verify_art_pins(const std::filesystem::path& root, const Manifest& m) {
  // Art pins resolve against the same pack root as the scene's files. A pin field added to a
  // section must be added below too, or its file is never verified here.
  const auto verify = [&](const FilePin& pin) { return verify_pinned_asset(root, pin); };
  if (m.bow) {
    for (const auto& [name, fit] : m.bow->fits) {
      KQ_TRY(verify(fit.weapon_bank));
      KQ_TRY(verify(fit.item));
      KQ_TRY(verify(fit.item_bank));
      KQ_TRY(verify(fit.quiver));
    }
  }
  if (m.rest) {
    for (const auto& [name, fit] : m.rest->fits) KQ_TRY(verify(fit.bank));
  }
  if (m.fishing) {
    for (const auto& [name, fit] : m.fishing->fits) {
      KQ_TRY(verify(fit.bank));
      KQ_TRY(verify(fit.rod));
      KQ_TRY(verify(fit.rod_bank));
    }
  }
  if (m.fields) {
    for (const auto& [name, pin] : m.fields->models) KQ_TRY(verify(pin));
    for (const auto& [name, fit] : m.fields->fits) KQ_TRY(verify(fit.bank));
  }
  if (m.jory) {
    for (const auto& module : m.jory->modules) KQ_TRY(verify(module.model));
    KQ_TRY(verify(m.jory->bank));
  }
  if (m.needs) {
    KQ_TRY(verify(m.needs->cup));
    for (const auto& [name, fit] : m.needs->fits) KQ_TRY(verify(fit.bank));
  }
  if (m.tabletop) {
    KQ_TRY(verify(m.tabletop->chess));
    // The dominoes are optional within the section; when absent there is no pin to verify.
    if (m.tabletop->dominoes) KQ_TRY(verify(*m.tabletop->dominoes));
    for (const auto& [name, pin] : m.tabletop->reach) KQ_TRY(verify(pin));
  }
  if (m.books) {
    for (const auto& [name, pin] : m.books->items) KQ_TRY(verify(pin));
    for (const auto& [name, fit] : m.books->fits) KQ_TRY(verify(fit.bank));
  }
  return ok();
}

// The pins of the scene's files, in the contract's order, each verified and released before the
// next: the assets in name order, then the body and the motion.
Status verify_scene_pins(const std::filesystem::path& pack_root, const Manifest& manifest) {
  for (const auto& [name, pin] : manifest.assets) KQ_TRY(verify_pinned_asset(pack_root, pin));
  KQ_TRY(verify_pinned_asset(pack_root, manifest.body));
  KQ_TRY(verify_pinned_asset(pack_root, manifest.motion));
  return ok();
}

}  // namespace

Result<ContentSet> check_presentation_contracts(const std::filesystem::path& pack_root,
                                                Manifest manifest, const Digest& manifest_digest,
                                                std::uint64_t asset_limit,
                                                std::optional<std::uint64_t> placement_limit,
                                                std::string_view expected_schema) {
  // A caller's limit replaces the schema's own instead of adding to it: 2211 admits 2211
  // placements in an expedition whose default is 2075.
  const std::uint64_t placements = placement_limit.value_or(contract_placement_limit(expected_schema));
  // The clip cap of 16 is only a first bound. 17 clips fail here, while 14 to 16 get past and fail
  // in check_values, which wants exactly 13, with a different text.
  if (manifest.schema != expected_schema || manifest.fit != "male_adult_thin" ||
      manifest.joints != 54 || manifest.placements.size() > placements ||
      manifest.clips.size() > 16 || manifest.body_vertex_limit > 200000) {
    return fail("unsupported presentation contract");
  }
  // Comes before the value checks, so a broken physical pin is reported ahead of, say, too many
  // assets.
  Physical physical = KQ_TRY(reserve_physical_record(pack_root, manifest.physical));
  KQ_TRY(check_values(manifest, asset_limit, expected_schema));
  KQ_TRY(check_physical_limits(physical));
  KQ_TRY(check_art_sections(manifest, expected_schema));
  KQ_TRY(verify_scene_pins(pack_root, manifest));
  KQ_TRY(verify_art_pins(pack_root, manifest));

  ContentSet set;
  set.pack_root = pack_root;
  // The manifest is moved only now because every check above still reads it.
  set.manifest = std::move(manifest);
  set.physical = std::move(physical);
  set.settings = default_presentation_settings();
  // A fresh set is its own root, so both identities start as the same digest.
  set.current_identity = manifest_digest;
  set.root_identity = manifest_digest;
  return set;
}

Result<ContentSet> check_content_manifest(const std::filesystem::path& path, Bytes bytes) {
  // Parsing comes before the path is resolved, so malformed text is reported even when the path
  // has no parent.
  Manifest manifest = KQ_TRY(read_content_manifest(as_text(bytes)));
  const std::filesystem::path pack_root = KQ_TRY(canonical_parent(path, "manifest parent"));
  // Taken over the raw bytes, not the parsed record: two texts that differ only in spacing have
  // different identities.
  const Digest digest = sha256_digest(bytes);
  // With no placement limit given, the root schema falls to the default of 64.
  return check_presentation_contracts(pack_root, std::move(manifest), digest, 32, std::nullopt,
                                      kRootSchema);
}

}  // namespace kq::content
