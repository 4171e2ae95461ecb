// The readiness era document and the clocks it pins, checked against the approved content; the
// rules proof is an earlier readiness era document read by the same checks.
#pragma once

#include <optional>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/base/sha256.h"
#include "kq/content/chain/file_pin.h"
#include "kq/content/readiness/readiness_constants.h"
#include "kq/content/readiness/readiness_records.h"

namespace kq::content::readiness {

inline constexpr std::uint64_t kEnvelopeBound = 16384;
inline constexpr std::uint64_t kDefinitionsBound = 1024;
inline constexpr std::uint64_t kPresentationBound = 65536;

// What a checked era document gives: its predecessor, its own digests and its clocks. The
// era's identity digest is the envelope digest; the presentation is filled by the era step.
struct EnvelopeRecord {
  Era era;
  Digest predecessor_digest{};
  Digest envelope_digest{};
  Digest definitions_digest{};
  Definitions definitions;
};

// The four clocks, which must be the approved ones.
Result<Definitions> check_readiness_definitions(ByteView bytes);

// The pin's shape, then `bytes` against its length and digest ("readiness metadata pin").
Status check_readiness_pin(const FilePin& pin, ByteView bytes);

// The era document `envelope` with the definitions document it pins.
Result<EnvelopeRecord> check_readiness_envelope(ByteView envelope, ByteView definitions,
                                                const ApprovedContent& approved = approved_content());
// The same for the document `envelope` already read strictly as `era`.
Result<EnvelopeRecord> check_readiness_envelope(Era era, ByteView envelope, ByteView definitions,
                                                const ApprovedContent& approved);

// The rules proof a presentation cites (its `rules` pin): the approved proof, itself a valid
// era document over the approved clocks, without a presentation and with the predecessor and
// clocks of `record`. Gives the proof's envelope digest.
Result<Digest> check_rules_proof(const FilePin& rules, ByteView proof, const EnvelopeRecord& record,
                                 const ApprovedContent& approved = approved_content());

}  // namespace kq::content::readiness
