// Target authorizations (the short-lived result of a trust attempt) and target receipts (their
// durable form, proven again on later runs from the reopened trust record at the recorded time).
#pragma once

#include <cstdint>
#include <string>

#include "kq/base/error.h"
#include "kq/base/sha256.h"
#include "kq/release/records/target_receipt.h"
#include "kq/release/trust/trust_attempt.h"
#include "kq/release/trust/trust_store.h"

namespace kq::release::trust {

using release::TargetReceipt;

inline constexpr std::string_view kReceiptSchema = "velquor.v4.recorded-target/1";

struct LiveTarget {
  std::string target;
  std::uint64_t bytes = 0;
  Digest sha256{};
  Digest prefix_sha256{};
};

struct HistoricalTarget {
  std::string target;
  std::uint64_t bytes = 0;
  Digest sha256{};
};

// The authorized target while its store is open and no newer attempt has begun, else
// "release authorization revoked". Takes no lock.
Result<LiveTarget> check_authorization_live(const TargetAuthorization& authorization);

// The receipt of a live authorization of `owner`.
Result<TargetReceipt> check_target_owner(const TrustOwner& owner,
                                         const TargetAuthorization& authorization);

// Proves a stored receipt again from the log prefix it names, at its recorded time.
Result<HistoricalTarget> verify_historical(const TrustOwner& owner, const TargetReceipt& receipt);

}  // namespace kq::release::trust
