/*
 * Judges an installation record, and the step from one record to its successor, and returns the
 * text of the first broken rule. check_installation_state goes from the record's identity over its
 * floor, releases and handoff to the pending retirement and work, so later rules can build on what
 * earlier ones established. Most rules only read; check_retirement_capacity may also write,
 * because it puts a dropped release into `next.retire`. Releases are matched across slots by
 * artifact digest, not by slot.
 */
#include "kq/release/installation/state_rules.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/release/installation/identifier.h"
#include "kq/release/installation/release_manifest.h"
#include "kq/release/trust/target_receipts.h"

namespace kq::release::installation {

namespace {

// Inclusive: 4294967296 bytes pass, 4294967297 are refused.
constexpr std::uint64_t kMaxArtifactBytes = 4294967296;
// Bounds the encoded release without its manifest, while the next constant bounds the encoded
// record without its releases; both are inclusive.
constexpr std::size_t kEnvelopeMax = 4096;
constexpr std::size_t kMetadataMax = 65536;


// The pointers lead into `s`, so they are valid only while `s` lives and its slots stay unchanged.
// Empty slots are skipped, and the order is active, previous, prepared.
std::vector<const Release*> slots(const Selection& s) {
  std::vector<const Release*> present;
  for (const auto* slot : {&s.active, &s.previous, &s.prepared}) {
    if (*slot) present.push_back(&**slot);
  }
  return present;
}

bool same_realm_as_manifest(const Realm& realm, const Manifest& manifest) {
  return realm.world == manifest.world && realm.realm_namespace == manifest.realm_namespace;
}

bool identifier_of_process(const ProcessIdentity& p) { return p.pid != 0 && p.created != 0; }

// Ties the record to the root and channel it was written for. The channel is hashed as raw bytes,
// so even a change of white space in it is refused.
Status check_identity(const Selection& s, ByteView bootstrap_root, ByteView channel_json) {
  if (s.schema != kSelectionSchema) return fail("installation identity");
  if (s.bootstrap_sha256 != hex_lower(sha256_digest(bootstrap_root))) {
    return fail("installation identity");
  }
  if (s.config_sha256 != hex_lower(sha256_digest(channel_json))) {
    return fail("installation identity");
  }
  if (!is_identifier(s.installation_id)) return fail("installation identity");
  return ok();
}

// Sequence 0 means that nothing has been installed yet: no slot may be filled and no realm set. A
// higher sequence demands both a realm and an active release.
Status check_floor_and_realm(const Selection& s) {
  KQ_TRY(parse_sha256_hex(s.release_floor.sha256));
  if (s.release_floor.sequence != 0) {
    if (!s.realm || !s.active) return fail("installation realm anchor absent");
    if (s.realm->world == 0) return fail("installation realm world");
    KQ_TRY(parse_sha256_hex(s.realm->realm_namespace));
    return ok();
  }
  if (s.release_floor.sha256 != std::string(64, '0') || !slots(s).empty()) {
    return fail("initial installation floor");
  }
  if (s.realm) return fail("installation realm anchor absent");
  return ok();
}

Status check_completed_release(const Selection& s, const RuleContext& context, const Release& r) {
  KQ_TRY(check_package_manifest(r.manifest, context.channel, context.bootstrap_root));
  if (!s.realm || !same_realm_as_manifest(*s.realm, r.manifest)) {
    return fail("completed release differs from installation realm");
  }
  if (r.sequence != r.manifest.sequence || r.label != r.manifest.label) {
    return fail("completed installation identity");
  }
  // The digest is computed again from the recorded manifest, so a changed manifest field cannot
  // stand beside an old digest.
  if (KQ_TRY(manifest_sha256_text(r.manifest)) != r.manifest_sha256) {
    return fail("completed installation identity");
  }
  // With a floor of 3, sequence 4 is refused, sequence 3 passes only with the floor's own
  // artifact, and sequence 2 passes with a different one.
  if (r.sequence > s.release_floor.sequence) return fail("completed installation identity");
  if (r.sequence == s.release_floor.sequence && r.artifact_sha256 != s.release_floor.sha256) {
    return fail("completed installation identity");
  }
  if (r.target_receipt.target != context.channel.target) {
    return fail("completed installation identity");
  }
  if (r.artifact_sha256 != r.target_receipt.sha256) return fail("completed installation identity");
  if (r.artifact_bytes > kMaxArtifactBytes || r.artifact_bytes != r.target_receipt.bytes) {
    return fail("completed installation identity");
  }
  KQ_TRY(trust::verify_historical(context.trust, r.target_receipt));
  return ok();
}

// Dereferences `transition` without a test, so the caller has to make sure that it is set.
Status check_handoff(const Selection& s) {
  const Handoff& h = *s.transition;
  if (!is_identifier(h.attempt) || !identifier_of_process(h.parent)) {
    return fail("handoff identity");
  }
  if (h.child && !identifier_of_process(*h.child)) return fail("handoff identity");
  KQ_TRY(parse_sha256_hex(h.from_artifact));
  KQ_TRY(parse_sha256_hex(h.to_artifact));
  if (!s.active) return fail("handoff without active release");
  if (h.child && *h.child == h.parent) return fail("handoff parent equals child");
  // While the parent is awaited the slots have not moved yet: the handoff leads from the active
  // release to the prepared one, and the two must differ.
  if (h.phase == HandoffPhase::waiting_parent) {
    if (!s.prepared) return fail("handoff without prepared release");
    if (h.from_artifact != s.active->artifact_sha256 ||
        h.to_artifact != s.prepared->artifact_sha256 || h.from_artifact == h.to_artifact) {
      return fail("waiting handoff release relation");
    }
    return ok();
  }
  // In the other phase the target is already active and the source is in previous. Without a
  // previous release the source is the active release itself, so a handoff from A to A is accepted
  // here.
  const Release& from = s.previous ? *s.previous : *s.active;
  if (h.to_artifact != s.active->artifact_sha256 || h.from_artifact != from.artifact_sha256) {
    return fail("pending handoff release relation");
  }
  return ok();
}

// Checks form only: the failed artifact need not match a release that the record holds.
Status check_last_failure(const LastFailure& f) {
  if (!is_identifier(f.attempt)) return fail("failure identity");
  KQ_TRY(parse_sha256_hex(f.artifact_sha256));
  return ok();
}

Status check_work(const Selection& s, const RuleContext& context, const Work& w) {
  if (!is_identifier(w.id) || w.target != context.channel.target || w.bytes == 0 ||
      w.bytes > kMaxArtifactBytes) {
    return fail("work descriptor bound");
  }
  KQ_TRY(parse_sha256_hex(w.sha256));
  // An artifact has one owner. Cache paths are derived from the digest, so work that shared it
  // with a slot or the retirement would share the cache file, and cleaning up one would hit the
  // other.
  for (const Release* r : slots(s)) {
    if (r->artifact_sha256 == w.sha256) return fail("work overlaps completed ownership");
  }
  if (s.retire && s.retire->release.artifact_sha256 == w.sha256) {
    return fail("work overlaps completed ownership");
  }
  // Without a verified release the work is a plain download: it comes from the cache, has no stage
  // or move intent, and is either downloading or cleaning its cache file.
  if (!w.verified) {
    if (w.source != WorkSource::cache || w.stage || w.destination ||
        (w.phase != WorkPhase::downloading && w.phase != WorkPhase::cleaning_cache)) {
      return fail("download work shape");
    }
    return ok();
  }
  // Judged without `retiring`, because new work may precede the realm and lie above the floor, as
  // with the first release on an initial record.
  KQ_TRY(check_ownership_witness(s, context, *w.verified, /*retiring=*/false));
  if (w.verified->artifact_sha256 != w.sha256 || w.verified->artifact_bytes != w.bytes ||
      !w.stage || !is_identifier(*w.stage) || w.phase == WorkPhase::downloading) {
    return fail("verified work relation");
  }
  // `destination` is the move intent: it must be set when the phase is moving and must not be set
  // while staging. The remaining phases accept both.
  if (!w.destination && w.phase == WorkPhase::moving) return fail("move intent absent");
  if (w.destination && w.phase == WorkPhase::staging) return fail("work move phase");
  return ok();
}

// The artifacts that the slots of `next` select.
std::vector<std::string> kept_artifacts(const Selection& next) {
  std::vector<std::string> kept;
  for (const Release* r : slots(next)) kept.push_back(r->artifact_sha256);
  return kept;
}

// The releases of `current`'s slots whose artifacts are not kept, by artifact, in ascending
// byte order.
std::map<std::string, const Release*> dropped_releases(const Selection& current,
                                                       const std::vector<std::string>& kept) {
  std::map<std::string, const Release*> dropped;
  for (const Release* r : slots(current)) {
    if (std::find(kept.begin(), kept.end(), r->artifact_sha256) == kept.end()) {
      // When two slots hold the same artifact, emplace keeps the first entry, so losing both
      // counts as one drop. The pointers lead into `current`.
      dropped.emplace(r->artifact_sha256, r);
    }
  }
  return dropped;
}

// The record without its releases: what the metadata bound limits.
std::string metadata_form(const Selection& s) {
  Selection copy = s;
  copy.active.reset();
  copy.previous.reset();
  copy.prepared.reset();
  copy.retire.reset();
  if (copy.work) copy.work->verified.reset();
  return encode_selection_json(copy);
}

}  // namespace

Status check_release_envelope(const Release& release) {
  const std::size_t manifest = KQ_TRY(encode_package_manifest(release.manifest)).size();
  const std::size_t whole = encode_release_json(release).size();
  // The sizes are unsigned, so the test keeps the difference from wrapping. A manifest of 3000
  // bytes in a record of 7096 leaves 4096 and passes; one byte more is refused.
  const std::size_t envelope = whole > manifest ? whole - manifest : 0;
  if (envelope > kEnvelopeMax) return fail("release witness envelope bound");
  return ok();
}

Status check_ownership_witness(const Selection& stored, const RuleContext& context,
                               const Release& r, bool retiring) {
  KQ_TRY(check_release_envelope(r));
  KQ_TRY(check_package_manifest(r.manifest, context.channel, context.bootstrap_root));
  if (r.sequence != r.manifest.sequence || r.label != r.manifest.label) {
    return fail("ownership witness identity");
  }
  if (KQ_TRY(manifest_sha256_text(r.manifest)) != r.manifest_sha256) {
    return fail("ownership witness identity");
  }
  if (r.target_receipt.target != context.channel.target) return fail("ownership witness identity");
  if (r.artifact_sha256 != r.target_receipt.sha256) return fail("ownership witness identity");
  // A length of 0 is refused even when the receipt also says 0.
  if (r.artifact_bytes == 0 || r.artifact_bytes > kMaxArtifactBytes ||
      r.artifact_bytes != r.target_receipt.bytes) {
    return fail("ownership witness identity");
  }
  KQ_TRY(trust::verify_historical(context.trust, r.target_receipt));
  // Only a retirement needs the realm and the floor; pending work reaches this function without
  // either demand.
  if (retiring) {
    if (!stored.realm || !same_realm_as_manifest(*stored.realm, r.manifest)) {
      return fail("retired witness eligibility");
    }
    if (stored.release_floor.sequence < r.sequence) return fail("retired witness eligibility");
    if (stored.release_floor.sequence == r.sequence &&
        stored.release_floor.sha256 != r.artifact_sha256) {
      return fail("retired witness eligibility");
    }
  }
  return ok();
}

Status check_retirement_capacity(const Selection& current, Selection& next) {
  const std::vector<std::string> kept = kept_artifacts(next);
  const std::map<std::string, const Release*> dropped = dropped_releases(current, kept);
  auto is_kept = [&](const std::string& artifact) {
    return std::find(kept.begin(), kept.end(), artifact) != kept.end();
  };
  if (dropped.size() >= 2) return fail("retirement capacity requires drainage");
  if (dropped.size() == 1) {
    // Both records are tested, because the assignment below would otherwise overwrite a retirement
    // that only `next` carries.
    if (current.retire || next.retire) return fail("retirement capacity requires drainage");
    // Copies the release out of `current`, so `next` does not depend on it. A refusal further down
    // leaves this entry in `next`.
    next.retire = Retire{*dropped.begin()->second, false};
  }
  if (next.retire && !kept.empty() && is_kept(next.retire->release.artifact_sha256)) {
    return fail("selected artifact cannot retire");
  }
  // Runs after `next.retire` may have been filled, so a newly recorded retirement is measured as
  // well.
  for (const Release* r : slots(next)) KQ_TRY(check_release_envelope(*r));
  if (next.retire) KQ_TRY(check_release_envelope(next.retire->release));
  if (next.work && next.work->verified) KQ_TRY(check_release_envelope(*next.work->verified));
  if (metadata_form(next).size() > kMetadataMax) return fail("selection metadata bound");
  return ok();
}

// Compares artifacts, not slots: moving a release from active to previous is no drop.
bool drops_selected_release(const Selection& current, const Selection& next) {
  return !dropped_releases(current, kept_artifacts(next)).empty();
}

Status check_work_relations(const Selection& stored, const RuleContext& context) {
  // The two records are equal, so no release is dropped; what remains of the rule is that a
  // selected artifact cannot retire, and the size bounds. It takes a changeable successor, hence
  // the copy.
  Selection successor = stored;
  KQ_TRY(check_retirement_capacity(stored, successor));
  if (stored.retire) {
    KQ_TRY(check_ownership_witness(stored, context, stored.retire->release, /*retiring=*/true));
  }
  if (stored.work) KQ_TRY(check_work(stored, context, *stored.work));
  return ok();
}

Status check_installation_state(const Selection& stored, const RuleContext& context,
                                ByteView channel_json) {
  KQ_TRY(check_identity(stored, context.bootstrap_root, channel_json));
  KQ_TRY(check_floor_and_realm(stored));
  // Runs before the handoff rule, which compares its digests with those of the releases in these
  // slots.
  for (const Release* r : slots(stored)) KQ_TRY(check_completed_release(stored, context, *r));
  if (stored.transition) KQ_TRY(check_handoff(stored));
  if (stored.last_failure) KQ_TRY(check_last_failure(*stored.last_failure));
  KQ_TRY(check_work_relations(stored, context));
  return ok();
}

}  // namespace kq::release::installation
