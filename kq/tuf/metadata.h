// The four top-level role documents as typed values, and the reader of the signed envelope
// {"signatures": [...], "signed": {...}}. Reading checks the shape of each role; it verifies no
// signature and no expiry (TrustedState does).
//
// Fields that this client does not read are allowed and kept: they are part of the canonical
// form of `signed` that the signatures cover and that two documents are compared by.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq/base/bytes.h"
#include "kq/tuf/error.h"
#include "kq/tuf/utc_time.h"

namespace kq::tuf {

enum class RoleName : unsigned char { root, timestamp, snapshot, targets };

// "root", "timestamp", "snapshot", "targets".
std::string_view role_text(RoleName role);
// The role of one of those four texts; nothing for any other text.
std::optional<RoleName> role_from_text(std::string_view text);

// Inside `meta` of timestamp and snapshot, documents are named by file name: the role "targets"
// is the entry "targets.json". These convert between the two ("targets" <-> "targets.json");
// meta_file_role gives nothing for a name without the ".json" suffix.
std::string meta_file_name(std::string_view role);
std::optional<std::string_view> meta_file_role(std::string_view file_name);

struct Key {
  std::string keytype;     // "ed25519" is the only type that verifies
  std::string scheme;      // "ed25519"
  std::string public_key;  // keyval.public: lower-case hexadecimal of the 32-byte key
  friend bool operator==(const Key&, const Key&) = default;
};

// The keys a role trusts and how many of them must sign.
struct RoleKeys {
  std::vector<std::string> keyids;  // distinct
  std::uint32_t threshold = 1;      // at least 1
  friend bool operator==(const RoleKeys&, const RoleKeys&) = default;
};

// Digests by algorithm name ("sha256", "sha512"), decoded from their hexadecimal text.
using Hashes = std::map<std::string, Bytes, std::less<>>;

// A parent's description of a document: in a timestamp (of the snapshot) or a snapshot (of
// targets).
struct MetaFile {
  std::uint32_t version = 1;
  std::optional<std::uint64_t> length;
  Hashes hashes;  // may be empty: no digest given
  friend bool operator==(const MetaFile&, const MetaFile&) = default;
};

struct TargetFile {
  std::uint64_t length = 0;
  Hashes hashes;  // at least one
  friend bool operator==(const TargetFile&, const TargetFile&) = default;
};

struct DelegatedRole {
  std::string name;
  std::vector<std::string> keyids;
  std::uint32_t threshold = 1;
  bool terminating = false;
  std::vector<std::string> paths;               // at most one of paths and
  std::vector<std::string> path_hash_prefixes;  // path_hash_prefixes is given
  friend bool operator==(const DelegatedRole&, const DelegatedRole&) = default;
};

// Read so that a caller can see and refuse them; this client never walks delegations.
struct Delegations {
  std::map<std::string, Key, std::less<>> keys;
  std::vector<DelegatedRole> roles;
  bool succinct_roles = false;  // a "succinct_roles" object in place of "roles"
  friend bool operator==(const Delegations&, const Delegations&) = default;
};

// The fields every role shares.
struct Common {
  std::string spec_version;  // major version 1
  std::uint32_t version = 1;  // at least 1
  UtcTime expires;
  friend bool operator==(const Common&, const Common&) = default;
};

struct Root : Common {
  static constexpr RoleName role = RoleName::root;
  bool consistent_snapshot = false;
  std::map<std::string, Key, std::less<>> keys;
  std::map<std::string, RoleKeys, std::less<>> roles;  // exactly the four top-level roles
  const RoleKeys& role_keys(RoleName role) const;
};

struct Timestamp : Common {
  static constexpr RoleName role = RoleName::timestamp;
  MetaFile snapshot_meta;  // meta["snapshot.json"]
};

struct Snapshot : Common {
  static constexpr RoleName role = RoleName::snapshot;
  std::map<std::string, MetaFile, std::less<>> meta;  // keyed by file name, as in the document
  // The description of a role's document: meta[role + ".json"], or null.
  const MetaFile* role_meta(std::string_view role) const;
};

struct Targets : Common {
  static constexpr RoleName role = RoleName::targets;
  std::map<std::string, TargetFile, std::less<>> targets;  // keyed by target path
  std::optional<Delegations> delegations;
};

struct Signature {
  std::string keyid;
  std::string sig;  // hexadecimal text as found; a malformed one simply fails to verify
};

// One signed role document.
template <class T>
struct Metadata {
  T signed_data;
  std::vector<Signature> signatures;  // distinct key ids
  // TUF's canonical JSON of `signed`: the bytes the signatures cover. Two documents with equal
  // canonical forms are the same document in every signed field.
  std::string canonical_signed;

  bool same_signed(const Metadata& other) const {
    return canonical_signed == other.canonical_signed;
  }
};

// Reads `bytes` as the signed document of the role T. JSON syntax errors (including nesting
// deeper than 128 levels or anything but whitespace after the value) are of kind json; a wrong
// shape, a wrong `_type` or an unsupported spec_version is invalid_metadata.
Result<Metadata<Root>> parse_root(ByteView bytes);
Result<Metadata<Timestamp>> parse_timestamp(ByteView bytes);
Result<Metadata<Snapshot>> parse_snapshot(ByteView bytes);
Result<Metadata<Targets>> parse_targets(ByteView bytes);

}  // namespace kq::tuf
