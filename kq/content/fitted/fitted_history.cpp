/*
 * Proves that an envelope descends from the stable base and returns the line as links. A version 1
 * envelope gives one link. For version 2, the current pins and the history text are checked first;
 * then the entries are walked oldest first, each tied to the digest of the one before, and the
 * current envelope must name the last. The first failure ends the check, so the order of the steps
 * decides which error is reported.
 */
#include "kq/content/fitted/fitted_history.h"

#include <algorithm>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/content/chain/content_digest.h"
#include "kq/content/fitted/fitted_art_check.h"
#include "kq/content/fitted/fitted_base64.h"
#include "kq/content/fitted/fitted_documents.h"

namespace kq::content::fitted {

namespace {

// A linear search is enough: the list starts with two digests and grows by at most 16.
bool seen_before(const std::vector<Identity>& seen, const Identity& digest) {
  return std::find(seen.begin(), seen.end(), digest) != seen.end();
}

}  // namespace

Status check_stable_base_pin(const FilePin& pin, const Context& context) {
  // The form rules run first, so a base digest in upper case is reported as a bad pin and not as
  // another base.
  KQ_TRY(check_fitted_file_pin(pin));
  if (pin.bytes != context.stable_base_bytes || pin.sha256 != context.stable_base_sha256) {
    return fail("fitted stable te3 base");
  }
  return {};
}

Status check_fitted_pin_bytes(const FilePin& pin, ByteView bytes) {
  KQ_TRY(check_fitted_file_pin(pin));
  if (!pin_describes(pin, bytes)) return fail("fitted metadata pin");
  return {};
}

Result<FittedChain> check_fitted_history(ByteView envelope, ByteView history, ByteView art) {
  return check_fitted_history(envelope, history, art, program_context());
}

Result<FittedChain> check_fitted_history(ByteView envelope, ByteView history, ByteView art,
                                         const Context& context) {
  // Sizes are tested before parsing, hashing or decoding, which bounds that work. A size equal to
  // the bound passes.
  if (envelope.size() > kEnvelopeBound || history.size() > kHistoryBound) {
    return fail("fitted envelope/history byte bound");
  }
  const json::Value value = KQ_TRY(json::parse_fitted_json(as_text(envelope)));
  FittedChain chain;
  chain.current = sha256_digest(envelope);
  // The art is checked before the version is chosen, so its errors come ahead of schema, pin and
  // history errors.
  chain.art = KQ_TRY(check_fitted_art(art, context.contract));
  const Identity stable_base = KQ_TRY(parse_identity_digest(context.stable_base_sha256));

  if (is_era1_value(value)) {
    if (!history.empty()) return fail("fitted original unexpected history");
    const Era1 era = KQ_TRY(fitted_era1_from_value(value));
    if (era.schema != kEra1Schema) return fail("fitted schema");
    KQ_TRY(check_stable_base_pin(era.predecessor, context));
    KQ_TRY(check_fitted_pin_bytes(era.art, art));
    chain.base = era.predecessor;
    chain.links.push_back({stable_base, chain.current});
    return chain;
  }

  const Era2 era = KQ_TRY(fitted_era2_from_value(value));
  if (era.schema != kEra2Schema) return fail("fitted schema");
  KQ_TRY(check_stable_base_pin(era.base, context));
  KQ_TRY(check_fitted_pin_bytes(era.art, art));
  // The pin is compared before parsing, so only the history bytes that the envelope names are read
  // further.
  KQ_TRY(check_fitted_pin_bytes(era.history, history));
  const History record = KQ_TRY(fitted_history_from_value(KQ_TRY(json::parse_fitted_json(as_text(history)))));
  // The reader also takes spaces, other key orders and arrays. Writing the record again and
  // comparing leaves one accepted text per list of entries. The count is tested first, so an
  // overlong list is never written out.
  if (record.schema != kHistorySchema || record.entries.empty() || record.entries.size() > kMaxHistoryEntries ||
      canonical_history_text(record.entries) != as_text(history)) {
    return fail("fitted canonical history/count");
  }

  // Starting with the base and the current envelope means that no entry can repeat either of them,
  // nor an earlier entry.
  std::vector<Identity> seen{stable_base, chain.current};
  Identity previous = stable_base;
  for (std::size_t j = 0; j < record.entries.size(); ++j) {
    const HistoryEntry& entry = record.entries[j];
    const Bytes entry_envelope = KQ_TRY(decode_fitted_base64(entry.envelope_base64, kEnvelopeBound));
    const Bytes entry_art = KQ_TRY(decode_fitted_base64(entry.art_base64, kArtBound));
    KQ_TRY(check_fitted_art(entry_art, context.contract));
    const Identity digest = sha256_digest(entry_envelope);
    // This runs before the entry is parsed, so a repeat is reported as one whatever its bytes
    // hold.
    if (seen_before(seen, digest)) return fail("fitted history cycle/duplicate/current");
    seen.push_back(digest);
    const json::Value entry_value = KQ_TRY(json::parse_fitted_json(as_text(entry_envelope)));
    if (j == 0) {
      const Era1 first = KQ_TRY(fitted_era1_from_value(entry_value));
      if (first.schema != kEra1Schema) return fail("fitted first history schema");
      KQ_TRY(check_stable_base_pin(first.predecessor, context));
      KQ_TRY(check_fitted_pin_bytes(first.art, entry_art));
    } else {
      const Era2 later = KQ_TRY(fitted_era2_from_value(entry_value));
      // The digest is compared as lower-case text, so the same digest in upper case is refused.
      if (later.schema != kEra2Schema || later.predecessor_sha256 != hex_lower(previous)) {
        return fail("fitted history ordered predecessor");
      }
      KQ_TRY(check_stable_base_pin(later.base, context));
      KQ_TRY(check_fitted_pin_bytes(later.art, entry_art));
      // Each later envelope pinned the history as it stood before it.
      const std::string prefix = canonical_history_text(std::span(record.entries).first(j));
      KQ_TRY(check_fitted_pin_bytes(later.history, as_bytes(prefix)));
    }
    chain.links.push_back({previous, digest});
    previous = digest;
  }
  // After the loop `previous` is the digest of the newest entry, so an envelope that names an
  // older one fails here.
  if (era.predecessor_sha256 != hex_lower(previous)) return fail("fitted current exact predecessor");
  // With 16 entries the line has 17 links.
  chain.links.push_back({previous, chain.current});
  chain.base = era.base;
  return chain;
}

}  // namespace kq::content::fitted
