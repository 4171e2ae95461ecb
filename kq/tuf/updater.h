// The client workflow over a TrustedState: walk the root chain, then refresh timestamp,
// snapshot and targets, storing each accepted document through the local repository before
// going on. Stops at the first error; what was accepted before it stays trusted (a document
// whose storing failed included), so a caller discards the state of a failed refresh or rebuilds
// it from what was stored.
//
// Not done on purpose: delegated targets are never walked, no target file is downloaded, and a
// root rotation discards nothing (no fast-forward recovery), so that the trusted state can
// always be rebuilt by replaying the stored documents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kq/tuf/error.h"
#include "kq/tuf/repository.h"
#include "kq/tuf/trusted_state.h"
#include "kq/tuf/utc_time.h"

namespace kq::tuf {

inline constexpr std::size_t kDefaultMaxDocumentLength = 1'048'576;

struct UpdaterSettings {
  std::size_t root_max_length = kDefaultMaxDocumentLength;
  std::size_t timestamp_max_length = kDefaultMaxDocumentLength;
  std::size_t snapshot_max_length = kDefaultMaxDocumentLength;  // when the timestamp gives no length
  std::size_t targets_max_length = kDefaultMaxDocumentLength;   // when the snapshot gives no length
  std::uint32_t max_root_rotations = 256;   // newer roots requested in one update at most
};

class Updater {
 public:
  // The repositories must outlive the Updater.
  Updater(TrustedState state, UpdaterSettings settings, RemoteRepository& remote,
          LocalRepository& local);

  // One refresh, every expiry measured at `now`:
  //  1. root: request version N+1 (N the trusted version) until the repository answers
  //     not_found for exactly that request; each accepted root is stored unversioned, then as
  //     version N+1. Then the trusted root must not have expired.
  //  2. timestamp: requested unversioned; stored when accepted (not when unchanged).
  //  3. snapshot: requested only when the timestamp describes a newer version than the trusted
  //     snapshot's, as that version when the root enables consistent snapshots (else
  //     unversioned), bounded by the described length (else snapshot_max_length); stored when
  //     accepted.
  //  4. targets: likewise from the snapshot's description of "targets.json".
  //  5. the trusted timestamp, snapshot and targets must not have expired, and snapshot and
  //     targets must be the versions their parents describe.
  Status refresh(const UtcTime& now);

  const TrustedState& state() const { return state_; }
  TrustedState take_state() && { return std::move(state_); }

 private:
  Status walk_roots();
  Result<Bytes> fetch(std::string_view role, std::uint32_t version, std::size_t max_length);
  // Snapshot or targets (T) as `description`, their parent's entry, gives them.
  template <class T>
  Status refresh_described(const MetaFile& description, std::size_t max_length, const UtcTime& now);

  TrustedState state_;
  UpdaterSettings settings_;
  RemoteRepository& remote_;
  LocalRepository& local_;
};

// A target name as a target path: refused (invalid_target_path) when empty, starting with "/",
// holding a backslash, a NUL or a component that is empty, "." or "..".
Result<std::string> target_path(std::string_view name);

}  // namespace kq::tuf
