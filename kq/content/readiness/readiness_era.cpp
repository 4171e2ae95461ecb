/*
 * Admits a readiness era onto the chain below it. The document and the clocks it pins are checked
 * before the predecessor is walked, so a bad document fails without loading the chain. The loaded
 * workday part must then hold fitted art and descend from the approved ancestor, and an optional
 * presentation is checked together with its rules proof. The results are written into that workday
 * part, and the era's own digest becomes the current identity.
 */
#include "kq/content/readiness/readiness_era.h"

#include <string>

#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/chain/file_pin.h"
#include "kq/content/readiness/readiness_envelope.h"
#include "kq/content/readiness/readiness_presentation.h"
#include "kq/content/workday_era/era_root.h"

namespace kq::content::readiness {

Result<ContentSet> check_readiness_era(const std::filesystem::path& path, Bytes bytes,
                                       std::uint8_t depth, bool full_load) {
  return check_readiness_era(path, std::move(bytes), depth, full_load, approved_content());
}

Result<ContentSet> check_readiness_era(const std::filesystem::path& path, Bytes bytes,
                                       std::uint8_t depth, bool full_load,
                                       const ApprovedContent& approved, PredecessorWalk walk) {
  Era read = KQ_TRY(json::read_strict<Era>(as_text(bytes)));
  const std::filesystem::path root = KQ_TRY(canonical_parent(path, "readiness parent"));
  // The definitions file is opened through its pin before check_readiness_envelope runs, so the
  // form of the pins and the size limit are tested here first.
  KQ_TRY(check_fitted_file_pin(read.predecessor));
  KQ_TRY(check_fitted_file_pin(read.definitions));
  if (read.definitions.bytes > kDefinitionsBound) return fail("readiness definitions bound");
  const Bytes definitions = KQ_TRY(reserve_pinned_asset(root, read.definitions));
  EnvelopeRecord record = KQ_TRY(check_readiness_envelope(std::move(read), bytes, definitions, approved));

  ContentSet set = KQ_TRY(check_pinned_predecessor(root, record.era.predecessor,
                                                   static_cast<std::uint8_t>(depth + 1), full_load, walk));
  if (set.current_identity != record.predecessor_digest) return fail("readiness loaded predecessor");
  if (!set.workday) return fail("readiness workday absent");
  WorkdayPart& w = *set.workday;
  // Refusing an earlier readiness part keeps a chain to one readiness era.
  if (w.readiness_part || !w.fitted_weapon_part) return fail("readiness fitted ancestry");
  // Starts at the predecessor, as this era is not yet part of the set.
  const auto ancestor = find_loaded_ancestor(w, set.current_identity);
  if (!ancestor || hex_text(*ancestor) != approved.fitted_ancestor_sha256) {
    return fail("readiness fitted ancestry");
  }

  std::optional<readiness_presentation::Presentation> presentation;
  if (record.era.presentation) {
    const Bytes document = KQ_TRY(reserve_pinned_asset(root, *record.era.presentation));
    presentation = KQ_TRY(readiness_presentation::check_readiness_presentation(
        document, w.fitted_weapon_part->art, approved));
    const Bytes proof = KQ_TRY(reserve_pinned_asset(root, presentation->rules));
    const Digest origin = KQ_TRY(check_rules_proof(presentation->rules, proof, record, approved));
    // A proof equal to this era would link the era to itself.
    if (origin == record.envelope_digest) return fail("readiness visual self edge");
    // The link runs from the rules proof, not from the predecessor, and is added only with a
    // presentation.
    w.admitted_links.push_back({origin, record.envelope_digest});
    w.ancestry_links.push_back({origin, record.envelope_digest});
  }
  w.readiness_part = ReadinessPart{.predecessor = record.predecessor_digest,
                                   .first = record.envelope_digest,
                                   .second = record.envelope_digest,
                                   .definitions_digest = record.definitions_digest,
                                   .definitions = record.definitions,
                                   .presentation = std::move(presentation)};
  set.current_identity = record.envelope_digest;
  return set;
}

}  // namespace kq::content::readiness
