/*
 * Holds the trusted root, timestamp, snapshot and targets, and replaces one of them only after a
 * new document passes the checks for its role. from_root creates the state; a timestamp must then
 * be trusted before update_snapshot can succeed, and a snapshot before update_targets, because
 * each describes the next document. Signatures are checked against the keys in root_, so the root
 * should be brought up to date first. Each update parses into a local and assigns the member as
 * its last step, so a refused document leaves the earlier one in place.
 */
#include "kq/tuf/trusted_state.h"

#include <openssl/evp.h>


#include "kq/base/sha256.h"
#include "kq/tuf/signatures.h"

namespace kq::tuf {
namespace {

std::string version_text(std::uint32_t version) { return std::to_string(version); }

// The role comes from the document's type, not from a caller's argument, so a document parsed as a
// snapshot can only be checked against the keys root gives the snapshot role.
template <class T>
Status verify_by_root(const Root& root, const Metadata<T>& document) {
  const RoleName role = T::role;
  return verify_threshold(role_text(role), root.role_keys(role), root.keys, document.signatures,
                          document.canonical_signed);
}

template <class T>
Status check_expiry(const Metadata<T>& document, const UtcTime& now) {
  if (is_expired(document.signed_data.expires, now)) {
    return fail(ErrorKind::expired, std::string(role_text(T::role)) + " has expired");
  }
  return {};
}

// The SHA-512 of `bytes`, through the same EVP interface as the SHA-256 helper.
Bytes sha512(ByteView bytes) {
  // EVP_Digest writes straight into this buffer, so it needs the full 64 bytes of a SHA-512 digest
  // before the call.
  Bytes out(64);
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), out.data(), &size, EVP_sha512(), nullptr);
  out.resize(size);
  return out;
}

// The bytes must have the length the parent gives (if it gives one) and every digest it lists;
// a digest of an algorithm this client cannot compute is a mismatch.
Status check_description(std::string_view role, const MetaFile& description, ByteView bytes) {
  if (description.length && *description.length != bytes.size()) {
    return fail(ErrorKind::length_or_hash, std::string(role) + " is " + std::to_string(bytes.size()) +
                                               " bytes, its parent says " + std::to_string(*description.length));
  }
  // One matching digest is not enough: a correct sha256 listed beside a sha384 is still refused.
  // With neither a length nor hashes in the description, the bytes pass here and the caller's
  // signature and version checks decide.
  for (const auto& [algorithm, digest] : description.hashes) {
    Bytes actual;
    if (algorithm == "sha256") {
      const Digest d = sha256_digest(bytes);
      actual.assign(d.begin(), d.end());
    } else if (algorithm == "sha512") {
      actual = sha512(bytes);
    } else {
      return fail(ErrorKind::length_or_hash, std::string(role) + ": unsupported hash algorithm");
    }
    if (actual != digest) {
      return fail(ErrorKind::length_or_hash, std::string(role) + ": " + algorithm + " differs from its parent's");
    }
  }
  return {};
}

// The match is exact, so a newer version is refused as well: if 4 is expected, both 3 and 5 fail.
Status check_version(std::string_view role, std::uint32_t version, std::uint32_t expected) {
  if (version != expected) {
    return fail(ErrorKind::bad_version, std::string(role) + " version " + version_text(version) +
                                            ", expected " + version_text(expected));
  }
  return {};
}

}  // namespace

// The root is checked against its own keys, which shows only that it is consistent with itself.
// The caller must therefore pass a root it already has reason to trust.
Result<TrustedState> TrustedState::from_root(ByteView root_bytes) {
  auto root = KQ_TUF_TRY(parse_root(root_bytes));
  KQ_TUF_TRY(verify_by_root(root.signed_data, root));
  return TrustedState(std::move(root));
}

Result<Change> TrustedState::update_root(ByteView bytes) {
  auto root = KQ_TUF_TRY(parse_root(bytes));
  // Both signature checks come before the version: a root that is not genuinely signed is
  // refused as such, whatever version it claims.
  KQ_TUF_TRY(verify_by_root(root_.signed_data, root));
  // The new root must also meet the threshold it sets for itself, so a rotation cannot install
  // keys whose holders have not signed.
  KQ_TUF_TRY(verify_by_root(root.signed_data, root));
  // Roots advance one at a time: from version 3 only 4 is accepted, and reaching 5 means passing 4
  // through here first. No expiry is checked, so an expired root can still serve as a step to the
  // next.
  KQ_TUF_TRY(check_version("root", root.signed_data.version, root_.signed_data.version + 1));
  root_ = std::move(root);
  return Change::accepted;
}

Result<Change> TrustedState::update_timestamp(ByteView bytes, const UtcTime& now) {
  auto timestamp = KQ_TUF_TRY(parse_timestamp(bytes));
  KQ_TUF_TRY(verify_by_root(root_.signed_data, timestamp));
  if (timestamp_) {
    const Timestamp& trusted = timestamp_->signed_data;
    const Timestamp& fresh = timestamp.signed_data;
    if (fresh.version < trusted.version) {
      return fail(ErrorKind::rollback, "timestamp version " + version_text(fresh.version) +
                                           " is below the trusted " + version_text(trusted.version));
    }
    // The trusted document stays even if the new bytes differ from it, and the caller learns that
    // nothing was replaced.
    if (fresh.version == trusted.version) return Change::unchanged;
    // A higher timestamp version does not excuse an older snapshot: after timestamp 7 naming
    // snapshot 5, timestamp 8 naming snapshot 4 is a rollback.
    if (fresh.snapshot_meta.version < trusted.snapshot_meta.version) {
      return fail(ErrorKind::rollback, "timestamp names snapshot version " +
                                           version_text(fresh.snapshot_meta.version) + " below the trusted " +
                                           version_text(trusted.snapshot_meta.version));
    }
  }
  // Expiry comes after the rollback comparisons, so a document that is both old and expired is
  // reported as a rollback.
  KQ_TUF_TRY(check_expiry(timestamp, now));
  timestamp_ = std::move(timestamp);
  return Change::accepted;
}

Result<Change> TrustedState::update_snapshot(ByteView bytes, const UtcTime& now) {
  if (!timestamp_) return fail(ErrorKind::missing_role, "no trusted timestamp describes the snapshot");
  const MetaFile& description = timestamp_->signed_data.snapshot_meta;
  // Length and digests are checked on the raw bytes, so bytes that differ from the description
  // never reach the parser.
  KQ_TUF_TRY(check_description("snapshot", description, bytes));
  auto snapshot = KQ_TUF_TRY(parse_snapshot(bytes));
  KQ_TUF_TRY(verify_by_root(root_.signed_data, snapshot));
  KQ_TUF_TRY(check_version("snapshot", snapshot.signed_data.version, description.version));
  if (snapshot_) {
    if (snapshot_->same_signed(snapshot)) return Change::unchanged;
    // Each entry of the trusted snapshot must survive with the same or a higher version; new
    // entries are free to appear. From {targets 3, a 2}, {targets 4, a 2, b 1} passes, but
    // {targets 4} fails for dropping a.
    for (const auto& [name, trusted] : snapshot_->signed_data.meta) {
      const auto fresh = snapshot.signed_data.meta.find(name);
      if (fresh == snapshot.signed_data.meta.end()) {
        return fail(ErrorKind::rollback, "snapshot no longer lists " + name.substr(0, 80));
      }
      if (fresh->second.version < trusted.version) {
        return fail(ErrorKind::rollback, "snapshot names " + name.substr(0, 80) + " version " +
                                             version_text(fresh->second.version) + " below the trusted " +
                                             version_text(trusted.version));
      }
    }
  }
  KQ_TUF_TRY(check_expiry(snapshot, now));
  snapshot_ = std::move(snapshot);
  return Change::accepted;
}

// There is no rollback comparison of its own here: the version must equal the snapshot's entry,
// and update_snapshot does not let that entry fall.
Result<Change> TrustedState::update_targets(ByteView bytes, const UtcTime& now) {
  if (!snapshot_) return fail(ErrorKind::missing_role, "no trusted snapshot describes the targets");
  const MetaFile* description = snapshot_->signed_data.role_meta("targets");
  if (!description) return fail(ErrorKind::missing_role, "the trusted snapshot does not describe targets.json");
  KQ_TUF_TRY(check_description("targets", *description, bytes));
  auto targets = KQ_TUF_TRY(parse_targets(bytes));
  KQ_TUF_TRY(verify_by_root(root_.signed_data, targets));
  KQ_TUF_TRY(check_version("targets", targets.signed_data.version, description->version));
  if (targets_ && targets_->same_signed(targets)) return Change::unchanged;
  KQ_TUF_TRY(check_expiry(targets, now));
  targets_ = std::move(targets);
  return Change::accepted;
}

// The path must match an entry exactly. missing_role means no targets document is trusted yet,
// while target_not_found means the trusted one has no such entry; the path is cut to 200
// characters to keep the message short.
Result<TargetFile> TrustedState::find_target(std::string_view target_path) const {
  if (!targets_) return fail(ErrorKind::missing_role, "no trusted targets");
  const auto& targets = targets_->signed_data.targets;
  const auto found = targets.find(target_path);
  if (found == targets.end()) {
    return fail(ErrorKind::target_not_found, "no target " + std::string(target_path.substr(0, 200)));
  }
  return found->second;
}

}  // namespace kq::tuf
