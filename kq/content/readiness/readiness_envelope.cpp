/*
 * Turns the bytes of an era document and of its definitions into a record of digests and clocks,
 * refusing what differs from the approved content. The overload that takes bytes parses them and
 * hands over to the one that takes a parsed era. check_rules_proof sends an earlier era document
 * through the same path and then compares the two records, so both must agree on predecessor and
 * clocks.
 */
#include "kq/content/readiness/readiness_envelope.h"

#include <string>

#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/file_pin.h"
#include "kq/json/value.h"

namespace kq::content::readiness {

// Compares parsed values, so another layout or member order passes; only the digest taken
// elsewhere tells such texts apart.
Result<Definitions> check_readiness_definitions(ByteView bytes) {
  if (bytes.size() > kDefinitionsBound) return fail("readiness definitions bound");
  const Definitions d = KQ_TRY(json::read_strict<Definitions>(as_text(bytes)));
  if (d != Definitions{4, 60, 120, 41}) {
    return fail("readiness definitions differ from approved source clocks");
  }
  return d;
}

Status check_readiness_pin(const FilePin& pin, ByteView bytes) {
  KQ_TRY(check_fitted_file_pin(pin));
  if (!pin_describes(pin, bytes)) return fail("readiness metadata pin");
  return ok();
}

Result<EnvelopeRecord> check_readiness_envelope(ByteView envelope, ByteView definitions,
                                                const ApprovedContent& approved) {
  if (envelope.size() > kEnvelopeBound) return fail("readiness envelope bound");
  return check_readiness_envelope(KQ_TRY(json::read_strict<Era>(as_text(envelope))), envelope, definitions, approved);
}

Result<EnvelopeRecord> check_readiness_envelope(Era era, ByteView envelope, ByteView definitions,
                                                const ApprovedContent& approved) {
  // Repeated for callers that come with an era already parsed, as check_readiness_era does.
  if (envelope.size() > kEnvelopeBound) return fail("readiness envelope bound");
  if (era.schema != kEraSchema || era.predecessor.sha256 != approved.predecessor_sha256) {
    return fail("readiness schema/exact predecessor");
  }
  KQ_TRY(check_fitted_file_pin(era.predecessor));
  if (era.presentation) {
    KQ_TRY(check_fitted_file_pin(*era.presentation));
    // Judges the stated size; the file itself is read later, by the era step.
    if (era.presentation->bytes > kPresentationBound) return fail("readiness presentation bound");
  }
  KQ_TRY(check_readiness_pin(era.definitions, definitions));
  EnvelopeRecord record;
  record.predecessor_digest = KQ_TRY(parse_identity_digest(approved.predecessor_sha256));
  record.envelope_digest = sha256_digest(envelope);
  record.definitions_digest = sha256_digest(definitions);
  record.definitions = KQ_TRY(check_readiness_definitions(definitions));
  record.era = std::move(era);
  return record;
}

Result<Digest> check_rules_proof(const FilePin& rules, ByteView proof, const EnvelopeRecord& record,
                                 const ApprovedContent& approved) {
  KQ_TRY(check_readiness_pin(rules, proof));
  // The pin shows just that the presentation cites these bytes; this shows that they are the
  // approved ones.
  if (proof.size() != approved.rules_proof_bytes || hex_text(sha256_digest(proof)) != approved.rules_proof_sha256) {
    return fail("readiness exact played rule origin");
  }
  const EnvelopeRecord origin =
      KQ_TRY(check_readiness_envelope(proof, as_bytes(kApprovedClocksText), approved));
  // Equal clocks in another layout have equal values but another digest, so a definitions text
  // with extra spaces fails here.
  if (origin.era.presentation || origin.predecessor_digest != record.predecessor_digest ||
      origin.definitions_digest != record.definitions_digest ||
      origin.definitions != record.definitions) {
    return fail("readiness immutable rule provenance");
  }
  return origin.envelope_digest;
}

}  // namespace kq::content::readiness
