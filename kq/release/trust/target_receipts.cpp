/*
 * Turns a live authorization into a durable receipt, and later proves that receipt again from the
 * trust log. Both directions replay logged records through check_metadata_provenance and look the
 * target up at the replayed view's last clock, so the outcome rests on recorded time and not on
 * the present. Issuing hashes the whole current payload; verifying rebuilds the first record_count
 * records and must reach the same digest. Both hold the owner's state lock while they read the
 * payload, and refuse a poisoned state.
 */
#include "kq/release/trust/target_receipts.h"

#include "kq/base/hex.h"
#include "kq/release/trust/provenance.h"
#include "kq/release/trust/release_rules.h"
#include "kq/release/trust/utc_from_millis.h"
#include "kq/tuf/updater.h"

namespace kq::release::trust {
namespace {

// The trusted description of `target` in the view's database, measured at its last clock.
Result<tuf::TargetFile> describe_target(const AcceptedMetadata& view, std::uint64_t at_ms,
                                        std::string_view target) {
  const tuf::UtcTime at = KQ_TRY(utc_from_millis(at_ms));
  // The view is held against its own database here, as there is no client state; run_attempt
  // passes the client's state in that place.
  KQ_TRY(check_live_durable(view, view.database, at));
  auto path = tuf::target_path(target);
  if (!path) return fail(tuf_error(path.error()));
  auto description = view.database.find_target(*path);
  if (!description) return fail(tuf_error(description.error()));
  return std::move(*description);
}

}  // namespace

Result<LiveTarget> check_authorization_live(const TargetAuthorization& authorization) {
  // An attempt that took generation 5 stays live while the counter reads 5; the next raise to 6
  // ends it.
  const auto counter = authorization.owner.lock();
  if (!counter || counter->load() != authorization.generation) {
    return fail("release authorization revoked");
  }
  return LiveTarget{authorization.target, authorization.bytes, authorization.sha256,
                    authorization.prefix_sha256};
}

Result<TargetReceipt> check_target_owner(const TrustOwner& owner,
                                         const TargetAuthorization& authorization) {
  const auto counter = authorization.owner.lock();
  if (!counter) return fail("closed target owner");
  // Compares counter objects, not counts: two stores may both stand at generation 1, and only the
  // pointer tells them apart.
  if (counter != owner.generation) return fail("foreign target owner");
  // The local shared pointer keeps the counter alive, so only a changed generation can fail here.
  KQ_TRY(check_authorization_live(authorization));
  auto locked = owner.state->lock();
  if (!locked) return fail("trust mutex");
  const TrustState& state = **locked;
  if (state.attempt_poisoned) return fail("poisoned trust owner");
  const std::string json = KQ_TRY(trust_payload_json(state.payload));
  const Digest digest = sha256_digest(as_bytes(json));
  // Records can be appended without raising the generation, so the payload must still hash to the
  // digest taken at authorization.
  if (digest != authorization.prefix_sha256) return fail("target generation changed");
  const AcceptedMetadata view = KQ_TRY(check_metadata_provenance(state.payload, state.bootstrap));
  if (!view.last_clock) return fail("authorization clock absent");
  const tuf::TargetFile description = KQ_TRY(describe_target(view, *view.last_clock, authorization.target));
  const Digest sha256 = KQ_TRY(target_sha256(description));
  if (description.length != authorization.bytes || sha256 != authorization.sha256) {
    return fail("target capability identity");
  }
  TargetReceipt receipt;
  receipt.schema = std::string(kReceiptSchema);
  receipt.bootstrap_sha256 = state.payload.bootstrap_sha256;
  receipt.record_count = static_cast<std::uint32_t>(state.payload.records.size());
  receipt.prefix_sha256 = hex_lower(digest);
  receipt.authorization_at_ms = *view.last_clock;
  receipt.target = authorization.target;
  receipt.bytes = authorization.bytes;
  receipt.sha256 = hex_lower(authorization.sha256);
  return receipt;
}

Result<HistoricalTarget> verify_historical(const TrustOwner& owner, const TargetReceipt& receipt) {
  auto locked = owner.state->lock();
  if (!locked) return fail("trust mutex");
  const TrustState& state = **locked;
  if (state.attempt_poisoned) {
    return fail("historical verification requires healthy reopened trust");
  }
  // The count is bounded before it serves as an iterator offset below, where a value past the end
  // would give an invalid range. A count equal to the log's size is allowed and covers the whole
  // log.
  if (receipt.schema != kReceiptSchema ||
      receipt.bootstrap_sha256 != state.payload.bootstrap_sha256 ||
      receipt.record_count > state.payload.records.size()) {
    return fail("historical receipt identity");
  }
  Payload prefix;
  prefix.schema = state.payload.schema;
  prefix.bootstrap_sha256 = state.payload.bootstrap_sha256;
  // With five records logged and record_count 3, records 0 to 2 are hashed and replayed, and the
  // later two have no influence.
  prefix.records.assign(state.payload.records.begin(),
                        state.payload.records.begin() + receipt.record_count);
  const std::string json = KQ_TRY(trust_payload_json(prefix));
  if (hex_lower(sha256_digest(as_bytes(json))) != receipt.prefix_sha256) {
    return fail("historical prefix identity");
  }
  const AcceptedMetadata view = KQ_TRY(check_metadata_provenance(prefix, state.bootstrap));
  // Zero records with a matching digest still end here, since no clock was recorded to check at.
  if (!view.last_clock || *view.last_clock != receipt.authorization_at_ms) {
    return fail("historical authorization time");
  }
  const tuf::TargetFile description = KQ_TRY(describe_target(view, *view.last_clock, receipt.target));
  const Digest sha256 = KQ_TRY(target_sha256(description));
  if (description.length != receipt.bytes || hex_lower(sha256) != receipt.sha256) {
    return fail("historical target identity");
  }
  return HistoricalTarget{receipt.target, description.length, sha256};
}

}  // namespace kq::release::trust
