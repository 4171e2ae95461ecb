/*
 * Turns the bytes of one signed role document into typed values, giving up at the first thing that
 * has the wrong shape. The parse template at the end drives the work: it builds a JSON tree,
 * collects the signatures, reads the shared fields, then hands the signed part to the read_signed
 * overload for the role. The small helpers above it each check one kind of value and carry a
 * dotted path such as "signed.version" for the error message. They pass around pointers into the
 * JSON tree, so that tree has to outlive them, while the values placed in the result are owned
 * copies.
 */
#include "kq/tuf/metadata.h"

#include <limits>
#include <set>

#include "kq/json/value.h"
#include "kq/tuf/canonical_json.h"
#include "kq/tuf/signatures.h"

namespace kq::tuf {
namespace {

using json::Value;

constexpr std::string_view kJsonSuffix = ".json";

// The std::unexpected return converts to whichever Result or Status the caller returns, so a
// single helper serves all the readers. A message looks like "signed.version: out of range".
std::unexpected<Error> bad(std::string_view where, std::string_view what) {
  return fail(ErrorKind::invalid_metadata, std::string(where) + ": " + std::string(what));
}

// `where` names the value in messages; `key` is appended for members.
std::string at(std::string_view where, std::string_view key) {
  return std::string(where) + "." + std::string(key);
}

// On success the pointer is never null, which is why callers dereference it straight away. It
// points into `object` and stays usable only as long as the parsed document does. The object check
// comes first, so a parent of the wrong type is reported as such and not as a missing member.
Result<const Value*> required(const Value& object, std::string_view where, std::string_view key) {
  if (!object.as_object()) return bad(where, "not an object");
  const Value* value = object.find(key);
  if (!value) return bad(at(where, key), "missing");
  return value;
}

Result<const json::Object*> object_of(const Value& value, std::string_view where) {
  if (const auto* object = value.as_object()) return object;
  return bad(where, "not an object");
}

Result<const json::Array*> array_of(const Value& value, std::string_view where) {
  if (const auto* array = value.as_array()) return array;
  return bad(where, "not an array");
}

Result<std::string> text_of(const Value& value, std::string_view where) {
  if (const auto* text = value.as_text()) return *text;
  return bad(where, "not a string");
}

Result<bool> bool_of(const Value& value, std::string_view where) {
  if (const auto* b = value.as_bool()) return *b;
  return bad(where, "not a boolean");
}

// A negative number, a number in quotes and a float such as 1.0 all end here as errors; nothing is
// rounded or converted.
Result<std::uint64_t> u64_of(const Value& value, std::string_view where) {
  if (const auto* n = value.as_u64()) return *n;
  return bad(where, "not a non-negative integer");
}

// Versions and thresholds: 1 to 2^32 - 1.
Result<std::uint32_t> positive_u32_of(const Value& value, std::string_view where) {
  const std::uint64_t n = KQ_TUF_TRY(u64_of(value, where));
  // The range check has to precede the cast: 4294967296 is 2^32 and would narrow to 0, below the
  // minimum of 1.
  if (n == 0 || n > std::numeric_limits<std::uint32_t>::max()) return bad(where, "out of range");
  return static_cast<std::uint32_t>(n);
}

// Keeps the order of the array. An empty array is accepted and gives an empty vector.
Result<std::vector<std::string>> distinct_texts(const Value& value, std::string_view where) {
  const auto* array = KQ_TUF_TRY(array_of(value, where));
  std::vector<std::string> out;
  std::set<std::string_view> seen;
  for (const auto& element : *array) {
    out.push_back(KQ_TUF_TRY(text_of(element, where)));
  }
  // Duplicates are looked for in a second pass because `seen` holds views into the strings of
  // `out`. Inserting during the first loop would leave views dangling whenever push_back
  // reallocated the vector. The repeated text is cut to 80 bytes in the message.
  for (const auto& text : out) {
    if (!seen.insert(text).second) return bad(where, "repeats " + text.substr(0, 80));
  }
  return out;
}

Result<Hashes> hashes_of(const Value& value, std::string_view where) {
  const auto* object = KQ_TUF_TRY(object_of(value, where));
  // An empty object is refused, so for a MetaFile an empty `hashes` can only mean that the member
  // was absent.
  if (object->empty()) return bad(where, "empty");
  Hashes out;
  for (const auto& [algorithm, digest] : *object) {
    const std::string text = KQ_TUF_TRY(text_of(digest, at(where, algorithm)));
    auto bytes = decode_lower_hex(text);
    // A digest of no bytes is refused as well as one that does not decode. "0a0b" becomes the two
    // bytes 0x0a and 0x0b; the length is not compared with what the algorithm name implies.
    if (!bytes || bytes->empty()) return bad(at(where, algorithm), "not lower-case hexadecimal");
    out.emplace(algorithm, std::move(*bytes));
  }
  return out;
}

Result<MetaFile> meta_file_of(const Value& value, std::string_view where) {
  MetaFile out;
  // Reading the required version first also establishes that `value` is an object, which the two
  // optional lookups below build on. An optional member that is present but malformed is an error
  // and is not treated as absent.
  out.version = KQ_TUF_TRY(positive_u32_of(*KQ_TUF_TRY(required(value, where, "version")), at(where, "version")));
  if (const Value* length = value.find("length")) out.length = KQ_TUF_TRY(u64_of(*length, at(where, "length")));
  if (const Value* hashes = value.find("hashes")) out.hashes = KQ_TUF_TRY(hashes_of(*hashes, at(where, "hashes")));
  return out;
}

Result<std::map<std::string, MetaFile, std::less<>>> meta_map_of(const Value& value,
                                                                 std::string_view where) {
  const auto* object = KQ_TUF_TRY(object_of(value, where));
  std::map<std::string, MetaFile, std::less<>> out;
  // Names are stored as written, with no check for the ".json" suffix. An entry without it is kept
  // but cannot be found through Snapshot::role_meta.
  for (const auto& [name, description] : *object) {
    out.emplace(name, KQ_TUF_TRY(meta_file_of(description, at(where, name))));
  }
  return out;
}

// Checks that the three members exist and are text, not what they say: a key with another keytype
// or scheme still reads. The public key stays in its text form.
Result<Key> key_of(const Value& value, std::string_view where) {
  Key key;
  key.keytype = KQ_TUF_TRY(text_of(*KQ_TUF_TRY(required(value, where, "keytype")), at(where, "keytype")));
  key.scheme = KQ_TUF_TRY(text_of(*KQ_TUF_TRY(required(value, where, "scheme")), at(where, "scheme")));
  const Value& keyval = *KQ_TUF_TRY(required(value, where, "keyval"));
  const std::string keyval_where = at(where, "keyval");
  key.public_key = KQ_TUF_TRY(text_of(*KQ_TUF_TRY(required(keyval, keyval_where, "public")),
                                      at(keyval_where, "public")));
  return key;
}

Result<std::map<std::string, Key, std::less<>>> keys_of(const Value& value, std::string_view where) {
  const auto* object = KQ_TUF_TRY(object_of(value, where));
  std::map<std::string, Key, std::less<>> out;
  for (const auto& [keyid, key] : *object) out.emplace(keyid, KQ_TUF_TRY(key_of(key, at(where, keyid))));
  return out;
}

Result<RoleKeys> role_keys_of(const Value& value, std::string_view where) {
  RoleKeys out;
  out.keyids = KQ_TUF_TRY(distinct_texts(*KQ_TUF_TRY(required(value, where, "keyids")), at(where, "keyids")));
  out.threshold = KQ_TUF_TRY(
      positive_u32_of(*KQ_TUF_TRY(required(value, where, "threshold")), at(where, "threshold")));
  return out;
}

// "1.0.31" or "1.0": two or three dot-separated decimal parts, the first one "1".
bool supported_spec_version(std::string_view text) {
  int parts = 0;
  std::string_view major;
  while (true) {
    const auto dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    if (part.empty() || part.find_first_not_of("0123456789") != std::string_view::npos) return false;
    if (parts++ == 0) major = part;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return (parts == 2 || parts == 3) && major == "1";
}

// Fills the Common base of the role's structure. `_type` is examined before the other fields, so a
// document of another role is reported as that and not as lacking some field.
Status read_common(const Value& signed_value, RoleName role, Common& out) {
  constexpr std::string_view where = "signed";
  const std::string type = KQ_TUF_TRY(text_of(*KQ_TUF_TRY(required(signed_value, where, "_type")), "signed._type"));
  if (type != role_text(role)) {
    // The found type comes from the document, so at most 40 bytes of it are quoted.
    return bad("signed._type", "is \"" + type.substr(0, 40) + "\", expected \"" + std::string(role_text(role)) + "\"");
  }
  out.spec_version = KQ_TUF_TRY(text_of(*KQ_TUF_TRY(required(signed_value, where, "spec_version")), "signed.spec_version"));
  if (!supported_spec_version(out.spec_version)) return bad("signed.spec_version", "unsupported");
  out.version = KQ_TUF_TRY(positive_u32_of(*KQ_TUF_TRY(required(signed_value, where, "version")), "signed.version"));
  const std::string expires = KQ_TUF_TRY(text_of(*KQ_TUF_TRY(required(signed_value, where, "expires")), "signed.expires"));
  out.expires = KQ_TUF_TRY(parse_expires(expires));
  return {};
}

Status read_signed(const Value& s, Root& out) {
  out.consistent_snapshot = KQ_TUF_TRY(
      bool_of(*KQ_TUF_TRY(required(s, "signed", "consistent_snapshot")), "signed.consistent_snapshot"));
  out.keys = KQ_TUF_TRY(keys_of(*KQ_TUF_TRY(required(s, "signed", "keys")), "signed.keys"));
  const auto* roles = KQ_TUF_TRY(object_of(*KQ_TUF_TRY(required(s, "signed", "roles")), "signed.roles"));
  for (const auto& [name, role] : *roles) {
    if (!role_from_text(name)) return bad("signed.roles", "names a role other than the four top-level roles");
    out.roles.emplace(name, KQ_TUF_TRY(role_keys_of(role, at("signed.roles", name))));
  }
  // Each name was checked against the four known roles and a map holds a name once, so a size of 4
  // means that exactly those four are present. Root::role_keys depends on this.
  if (out.roles.size() != 4) return bad("signed.roles", "lacks a top-level role");
  return {};
}

Status read_signed(const Value& s, Timestamp& out) {
  const Value& meta = *KQ_TUF_TRY(required(s, "signed", "meta"));
  // Other entries of `meta` are not read, but they still count in the canonical form.
  const Value& snapshot = *KQ_TUF_TRY(required(meta, "signed.meta", "snapshot.json"));
  out.snapshot_meta = KQ_TUF_TRY(meta_file_of(snapshot, "signed.meta.snapshot.json"));
  return {};
}

Status read_signed(const Value& s, Snapshot& out) {
  out.meta = KQ_TUF_TRY(meta_map_of(*KQ_TUF_TRY(required(s, "signed", "meta")), "signed.meta"));
  return {};
}

Result<DelegatedRole> delegated_role_of(const Value& value, std::string_view where) {
  DelegatedRole out;
  out.name = KQ_TUF_TRY(text_of(*KQ_TUF_TRY(required(value, where, "name")), at(where, "name")));
  // The key ids and threshold sit directly in the delegated role object, next to its name, so the
  // reader for root's roles works on it unchanged.
  const RoleKeys keys = KQ_TUF_TRY(role_keys_of(value, where));
  out.keyids = keys.keyids;
  out.threshold = keys.threshold;
  out.terminating = KQ_TUF_TRY(bool_of(*KQ_TUF_TRY(required(value, where, "terminating")), at(where, "terminating")));
  const Value* paths = value.find("paths");
  const Value* prefixes = value.find("path_hash_prefixes");
  // Giving neither member is accepted and leaves both vectors empty.
  if (paths && prefixes) return bad(where, "gives both paths and path_hash_prefixes");
  if (paths) out.paths = KQ_TUF_TRY(distinct_texts(*paths, at(where, "paths")));
  if (prefixes) out.path_hash_prefixes = KQ_TUF_TRY(distinct_texts(*prefixes, at(where, "path_hash_prefixes")));
  return out;
}

Result<Delegations> delegations_of(const Value& value) {
  constexpr std::string_view where = "signed.delegations";
  Delegations out;
  out.keys = KQ_TUF_TRY(keys_of(*KQ_TUF_TRY(required(value, where, "keys")), "signed.delegations.keys"));
  const Value* roles = value.find("roles");
  const Value* succinct = value.find("succinct_roles");
  // The two null tests are equal when both members are absent or both are present, and either case
  // is refused. An empty "roles" array counts as present.
  if ((roles == nullptr) == (succinct == nullptr)) return bad(where, "needs exactly one of roles and succinct_roles");
  if (succinct) {
    // Only the type is checked and the contents are not read. The flag lets a caller tell this
    // form from an empty list of roles, since `roles` stays empty here.
    KQ_TUF_TRY(object_of(*succinct, "signed.delegations.succinct_roles"));
    out.succinct_roles = true;
    return out;
  }
  const auto* array = KQ_TUF_TRY(array_of(*roles, "signed.delegations.roles"));
  std::set<std::string> names;
  for (const auto& role : *array) {
    DelegatedRole delegated = KQ_TUF_TRY(delegated_role_of(role, "signed.delegations.roles"));
    // The set keeps its own copy of the name, so moving `delegated` into the vector afterwards
    // does not disturb it.
    if (!names.insert(delegated.name).second) return bad("signed.delegations.roles", "repeats a role name");
    out.roles.push_back(std::move(delegated));
  }
  return out;
}

Status read_signed(const Value& s, Targets& out) {
  const auto* targets = KQ_TUF_TRY(object_of(*KQ_TUF_TRY(required(s, "signed", "targets")), "signed.targets"));
  for (const auto& [target, description] : *targets) {
    const std::string where = at("signed.targets", target);
    TargetFile file;
    file.length = KQ_TUF_TRY(u64_of(*KQ_TUF_TRY(required(description, where, "length")), at(where, "length")));
    file.hashes = KQ_TUF_TRY(hashes_of(*KQ_TUF_TRY(required(description, where, "hashes")), at(where, "hashes")));
    out.targets.emplace(target, std::move(file));
  }
  // An absent member leaves the optional empty, which differs from a delegations object with no
  // roles in it.
  if (const Value* delegations = s.find("delegations")) out.delegations = KQ_TUF_TRY(delegations_of(*delegations));
  return {};
}

// Order matters at two points: the envelope is checked before its members are looked up, and the
// shared fields are read before the role's own. T supplies the expected `_type` through T::role
// and selects the read_signed overload, so a new role type needs both.
template <class T>
Result<Metadata<T>> parse(ByteView bytes) {
  json::ValueOptions options;
  options.sorted_keys = true;
  // Refusing repeated keys means the emplace calls in the readers above never silently drop a
  // second entry of the same name.
  options.repeated_key = json::RepeatedKey::refuse;
  auto document = json::parse_value(as_text(bytes), options);
  if (!document) return fail(ErrorKind::json, document.error().text());
  const Value& envelope = *document;
  if (!envelope.as_object()) return bad("document", "not an object");

  Metadata<T> out;
  const Value& signatures = *KQ_TUF_TRY(required(envelope, "document", "signatures"));
  std::set<std::string> keyids;
  for (const auto& entry : *KQ_TUF_TRY(array_of(signatures, "signatures"))) {
    Signature signature;
    signature.keyid = KQ_TUF_TRY(text_of(*KQ_TUF_TRY(required(entry, "signatures", "keyid")), "signatures.keyid"));
    signature.sig = KQ_TUF_TRY(text_of(*KQ_TUF_TRY(required(entry, "signatures", "sig")), "signatures.sig"));
    // With one signature per key id, the number of entries equals the number of distinct key ids.
    // An empty array is accepted.
    if (!keyids.insert(signature.keyid).second) return bad("signatures", "more than one signature by one key id");
    out.signatures.push_back(std::move(signature));
  }

  const Value& signed_value = *KQ_TUF_TRY(required(envelope, "document", "signed"));
  KQ_TUF_TRY(object_of(signed_value, "signed"));
  KQ_TUF_TRY(read_common(signed_value, T::role, out.signed_data));
  KQ_TUF_TRY(read_signed(signed_value, out.signed_data));
  // Built from the whole parsed tree and not from the typed fields, so members that no reader
  // looks at are included. It can also fail on values the readers passed over, such as a float in
  // an unknown member.
  out.canonical_signed = KQ_TUF_TRY(canonical_json(signed_value));
  return out;
}

}  // namespace

std::string_view role_text(RoleName role) {
  switch (role) {
    case RoleName::root: return "root";
    case RoleName::timestamp: return "timestamp";
    case RoleName::snapshot: return "snapshot";
    case RoleName::targets: return "targets";
  }
  // Reached only for a value that is none of the enumerators.
  return "";
}

// Compares exactly, including case. A new enumerator has to be added to this list by hand as well
// as to the switch in role_text.
std::optional<RoleName> role_from_text(std::string_view text) {
  for (RoleName role : {RoleName::root, RoleName::timestamp, RoleName::snapshot, RoleName::targets}) {
    if (text == role_text(role)) return role;
  }
  return std::nullopt;
}

std::string meta_file_name(std::string_view role) { return std::string(role) + std::string(kJsonSuffix); }

// The returned view points into the caller's text and must not outlive it. The bare name ".json"
// gives an empty view, not nullopt.
std::optional<std::string_view> meta_file_role(std::string_view file_name) {
  if (!file_name.ends_with(kJsonSuffix)) return std::nullopt;
  file_name.remove_suffix(kJsonSuffix.size());
  return file_name;
}

// The lookup is dereferenced without a check, so this may be called only on a Root that was read
// successfully; a default-constructed one has no entries.
const RoleKeys& Root::role_keys(RoleName role) const {
  // Reading guarantees all four entries.
  return roles.find(role_text(role))->second;
}

// Takes the role without its suffix: "targets" looks up "targets.json". The pointer refers to an
// entry of `meta` and is valid only while that entry exists.
const MetaFile* Snapshot::role_meta(std::string_view role) const {
  const auto found = meta.find(meta_file_name(role));
  return found == meta.end() ? nullptr : &found->second;
}

Result<Metadata<Root>> parse_root(ByteView bytes) { return parse<Root>(bytes); }
Result<Metadata<Timestamp>> parse_timestamp(ByteView bytes) { return parse<Timestamp>(bytes); }
Result<Metadata<Snapshot>> parse_snapshot(ByteView bytes) { return parse<Snapshot>(bytes); }
Result<Metadata<Targets>> parse_targets(ByteView bytes) { return parse<Targets>(bytes); }

}  // namespace kq::tuf
