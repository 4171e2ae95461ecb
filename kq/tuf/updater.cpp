/*
 * Runs a refresh by passing documents from a remote source through the trusted state to a local
 * store: bytes are fetched under a size limit, verified by the state, and stored only if it
 * accepted them. Roots come first, since the other roles are checked against the last one.
 * Snapshot and targets then use their parent's description to decide whether a request is needed,
 * at which version and how large. A separate function checks target names.
 */
#include "kq/tuf/updater.h"

#include <algorithm>
#include <limits>
#include <type_traits>

namespace kq::tuf {
namespace {

// A skipped request checks no expiry, so a document accepted in an earlier refresh may have lapsed
// since; this catches it.
template <class T>
Status check_current(const std::optional<Metadata<T>>& document, const UtcTime& now) {
  if (!document) return fail(ErrorKind::missing_role, "no trusted " + std::string(role_text(T::role)));
  if (is_expired(document->signed_data.expires, now)) {
    return fail(ErrorKind::expired, "trusted " + std::string(role_text(T::role)) + " has expired");
  }
  return {};
}

// Equality is required, so an older description fails too: with version 3 trusted and 2 described,
// nothing is fetched and this gives bad_version.
Status check_described(std::string_view role, std::uint32_t version, const MetaFile* description) {
  if (!description || description->version != version) {
    return fail(ErrorKind::bad_version, std::string(role) + " version " + std::to_string(version) +
                                            " is not the one its parent describes");
  }
  return {};
}

// The bound of a document whose parent may give its length.
std::size_t bound_for(const MetaFile& description, std::size_t max_length) {
  if (!description.length) return max_length;
  // Compared in 64 bits before narrowing; the result is at most max_length, so the cast loses
  // nothing. A described 5000000 under a limit of 1048576 gives 1048576.
  return static_cast<std::size_t>(std::min<std::uint64_t>(*description.length, max_length));
}

}  // namespace

Updater::Updater(TrustedState state, UpdaterSettings settings, RemoteRepository& remote,
                 LocalRepository& local)
    : state_(std::move(state)), settings_(settings), remote_(remote), local_(local) {}

Result<Bytes> Updater::fetch(std::string_view role, std::uint32_t version, std::size_t max_length) {
  auto bytes = KQ_TUF_TRY(remote_.fetch_metadata({.role = role, .version = version, .max_length = max_length}));
  // Holds the limit even if the repository's implementation ignored the max_length in the request.
  if (bytes.size() > max_length) {
    return fail(ErrorKind::too_large, std::string(role) + " is longer than " + std::to_string(max_length) + " bytes");
  }
  return bytes;
}

Status Updater::walk_roots() {
  for (std::uint32_t i = 0; i < settings_.max_root_rotations; ++i) {
    const std::uint32_t trusted = state_.root().signed_data.version;
    // Adding 1 here would wrap to 0, the value used for an unversioned request.
    if (trusted == std::numeric_limits<std::uint32_t>::max()) return {};
    const std::uint32_t next = trusted + 1;
    auto bytes = fetch("root", next, settings_.root_max_length);
    if (!bytes) {
      const Error& error = bytes.error();
      if (error.kind() == ErrorKind::not_found && error.role() == "root" && error.version() == next) return {};
      return fail(error);
    }
    KQ_TUF_TRY(state_.update_root(*bytes));
    KQ_TUF_TRY(local_.store_metadata("root", 0, *bytes));
    KQ_TUF_TRY(local_.store_metadata("root", next, *bytes));
  }
  return {};
}

Status Updater::refresh(const UtcTime& now) {
  KQ_TUF_TRY(walk_roots());
  // Checked only after the walk, so an expired root can still lead to a current successor.
  if (is_expired(state_.root().signed_data.expires, now)) return fail(ErrorKind::expired, "the trusted root has expired");

  const Bytes timestamp = KQ_TUF_TRY(fetch("timestamp", 0, settings_.timestamp_max_length));
  if (KQ_TUF_TRY(state_.update_timestamp(timestamp, now)) == Change::accepted) {
    KQ_TUF_TRY(local_.store_metadata("timestamp", 0, timestamp));
  }
  KQ_TUF_TRY(check_current(state_.timestamp(), now));

  const MetaFile snapshot_meta = state_.timestamp()->signed_data.snapshot_meta;
  KQ_TUF_TRY(refresh_described<Snapshot>(snapshot_meta, settings_.snapshot_max_length, now));
  const MetaFile* targets_meta = state_.snapshot()->signed_data.role_meta("targets");
  if (!targets_meta) return fail(ErrorKind::missing_role, "the snapshot does not describe targets.json");
  return refresh_described<Targets>(MetaFile(*targets_meta), settings_.targets_max_length, now);
}

template <class T>
Status Updater::refresh_described(const MetaFile& description, std::size_t max_length, const UtcTime& now) {
  const std::string_view role = role_text(T::role);
  // A reference into state_, kept by the explicit return type; a copy would still hold the old
  // document after the update below.
  const std::optional<Metadata<T>>& trusted = [&]() -> const std::optional<Metadata<T>>& {
    if constexpr (std::is_same_v<T, Snapshot>) {
      return state_.snapshot();
    } else {
      return state_.targets();
    }
  }();
  if (!trusted || description.version > trusted->signed_data.version) {
    const std::uint32_t version = state_.root().signed_data.consistent_snapshot ? description.version : 0;
    const Bytes bytes = KQ_TUF_TRY(fetch(role, version, bound_for(description, max_length)));
    Change change;
    if constexpr (std::is_same_v<T, Snapshot>) {
      change = KQ_TUF_TRY(state_.update_snapshot(bytes, now));
    } else {
      change = KQ_TUF_TRY(state_.update_targets(bytes, now));
    }
    if (change == Change::accepted) KQ_TUF_TRY(local_.store_metadata(role, 0, bytes));
  }
  // An empty optional ends here, so the dereference on the next line has a document.
  KQ_TUF_TRY(check_current(trusted, now));
  return check_described(role, trusted->signed_data.version, &description);
}

Result<std::string> target_path(std::string_view name) {
  auto refuse = [&](std::string_view why) {
    return fail(ErrorKind::invalid_target_path, "target path " + std::string(why));
  };
  if (name.empty()) return refuse("is empty");
  if (name.front() == '/') return refuse("starts with /");
  if (name.find('\\') != std::string_view::npos) return refuse("holds a backslash");
  if (name.find('\0') != std::string_view::npos) return refuse("holds a NUL");
  std::string_view rest = name;
  // Compares whole components, so "a..b" passes. For "a/" the first pass takes "a" and leaves an
  // empty rest, which the second pass refuses.
  while (true) {
    const auto slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    if (component.empty() || component == "." || component == "..") return refuse("holds an empty, . or .. component");
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return std::string(name);
}

}  // namespace kq::tuf
