// The client's trusted metadata: one root and, once accepted, one timestamp, snapshot and targets.
// It does no I/O: each update takes the bytes of one document and either accepts it, leaves the
// state unchanged, or fails and leaves the state as it was.
//
// The state can be rebuilt at any time by replaying stored documents in the order they were
// accepted: from_root() with the first root, then update_root() for each later root, and the
// timestamp, snapshot and targets updates, each with the time at which it was first accepted.
// Because of that replay, an update of the root never discards the trusted timestamp, snapshot
// or targets (there is no fast-forward recovery): they stay the reference for rollback checks.
#pragma once

#include <optional>
#include <string_view>

#include "kq/base/bytes.h"
#include "kq/tuf/error.h"
#include "kq/tuf/metadata.h"
#include "kq/tuf/utc_time.h"

namespace kq::tuf {

enum class Change : unsigned char {
  accepted,   // the document is now the trusted one of its role
  unchanged,  // the trusted document stays (the same version of timestamp, or the same
              // snapshot or targets document again)
};

class TrustedState {
 public:
  // Trusts `root_bytes` as the root, after checking that the root's own keys and threshold sign
  // it. Its expiry is not checked here.
  static Result<TrustedState> from_root(ByteView root_bytes);

  // The next root: version exactly one above the trusted one, signed by the trusted root's
  // threshold of root keys and by its own. Expiry is not checked (only the last root of a chain
  // must be current, see Updater). Always `accepted` on success.
  Result<Change> update_root(ByteView bytes);

  // Signed by the root's timestamp keys; a version below the trusted one, or a snapshot
  // description older than the trusted timestamp's, is a rollback; the trusted version again is
  // `unchanged` (the trusted document is kept); a newer one must not have expired at `now`.
  Result<Change> update_timestamp(ByteView bytes, const UtcTime& now);

  // Needs a trusted timestamp. Must match the timestamp's description (length, every digest,
  // version), be signed by the root's snapshot keys, keep every document that the trusted
  // snapshot lists at no lower version, and not have expired at `now`. A document identical in
  // its signed part to the trusted snapshot is `unchanged`.
  Result<Change> update_snapshot(ByteView bytes, const UtcTime& now);

  // Needs a trusted snapshot that describes "targets.json". Must match that description, be
  // signed by the root's targets keys and not have expired at `now`. A document identical in its
  // signed part to the trusted targets is `unchanged`.
  Result<Change> update_targets(ByteView bytes, const UtcTime& now);

  const Metadata<Root>& root() const { return root_; }
  const std::optional<Metadata<Timestamp>>& timestamp() const { return timestamp_; }
  const std::optional<Metadata<Snapshot>>& snapshot() const { return snapshot_; }
  const std::optional<Metadata<Targets>>& targets() const { return targets_; }

  // The description of a target path in the trusted top-level targets (delegations are not
  // consulted): missing_role without trusted targets, target_not_found for an unknown path.
  Result<TargetFile> find_target(std::string_view target_path) const;

 private:
  explicit TrustedState(Metadata<Root> root) : root_(std::move(root)) {}

  Metadata<Root> root_;
  std::optional<Metadata<Timestamp>> timestamp_;
  std::optional<Metadata<Snapshot>> snapshot_;
  std::optional<Metadata<Targets>> targets_;
};

}  // namespace kq::tuf
