/*
 * Exercises the role readers on small hand-written documents, one valid text per role. Most cases
 * derive a variant by replacing a fragment of a valid text, then look at the outcome: success, or
 * which error kind comes back. A table covers shapes that are accepted and refused, a second test
 * looks at the typed values and the canonical form, and the last one covers the conversions
 * between roles and file names. The signatures and digests are placeholders, since reading
 * verifies neither.
 */
#include "kq/tuf/metadata.h"

#include <gtest/gtest.h>

#include <functional>

namespace kq::tuf {
namespace {

// The cases below match exact fragments of this text, so a change to its spacing or member order
// can make them miss. One key id serves all four roles, so fragments such as "keyids":["k"] occur
// four times and an edit lands on the first, in the root role.
const std::string kRoot = R"({"signatures":[{"keyid":"k","sig":"00"}],"signed":{"_type":"root",
 "spec_version":"1.0.31","version":1,"expires":"2030-01-01T00:00:00Z","consistent_snapshot":true,
 "keys":{"k":{"keytype":"ed25519","scheme":"ed25519","keyval":{"public":"00"}}},
 "roles":{"root":{"keyids":["k"],"threshold":1},"timestamp":{"keyids":["k"],"threshold":1},
  "snapshot":{"keyids":["k"],"threshold":1},"targets":{"keyids":["k"],"threshold":1}}}})";

// The digest "ab" is a single byte, which is enough because the reader does not compare the length
// with the algorithm. Version 3 here and version 2 for the snapshot differ so that a mix-up of the
// two would show.
const std::string kTimestamp = R"({"signatures":[],"signed":{"_type":"timestamp","spec_version":"1.0.31",
 "version":3,"expires":"2030-01-01T00:00:00Z",
 "meta":{"snapshot.json":{"version":2,"length":10,"hashes":{"sha256":"ab"}}}}})";

const std::string kSnapshot = R"({"signatures":[],"signed":{"_type":"snapshot","spec_version":"1.0.31",
 "version":2,"expires":"2030-01-01T00:00:00Z","meta":{"targets.json":{"version":1}}}})";

// "custom" is a member that the reader does not look at; it is there to show that such members are
// tolerated inside a target.
const std::string kTargets = R"({"signatures":[],"signed":{"_type":"targets","spec_version":"1.0.31",
 "version":1,"expires":"2030-01-01T00:00:00Z",
 "targets":{"a/b.bin":{"length":3,"hashes":{"sha256":"0a0b"},"custom":{"x":1}}}}})";

// Changes the first occurrence only. A fragment that is not found fails the test and leaves the
// text unchanged; otherwise a stale fragment could let a case that expects success pass without
// testing anything. Searching for "version":1 with its opening quote does not hit "spec_version".
std::string replace(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The outcome of reading `text` as the role: nothing on success, else the error kind.
using Reader = std::function<std::optional<ErrorKind>(const std::string&)>;
// Hides the result type, which differs per role, so that one table can hold cases for all four
// readers. T is deduced from the function passed in.
template <class T>
Reader reader(Result<Metadata<T>> (*parse)(ByteView)) {
  return [parse](const std::string& text) -> std::optional<ErrorKind> {
    auto parsed = parse(as_bytes(text));
    if (parsed) return std::nullopt;
    return parsed.error().kind();
  };
}

// The table separates the two error kinds: text refused by the JSON layer gives json, while
// well-formed JSON of the wrong shape gives invalid_metadata. Each refused variant is meant to
// break one rule, so that its outcome can be put down to that rule.
TEST(ParseMetadata, ChecksTheShapeOfEachRole) {
  const Reader root = reader(parse_root), timestamp = reader(parse_timestamp),
               snapshot = reader(parse_snapshot), targets = reader(parse_targets);
  constexpr auto invalid = ErrorKind::invalid_metadata;
  constexpr auto json = ErrorKind::json;
  // 200 nested arrays exceed the limit of 128 levels. The brackets are balanced, so depth is the
  // only thing wrong with the value.
  const std::string nested = std::string(200, '[') + std::string(200, ']');
  // `read` is a reference to one of the readers declared above, which outlive the table. Two rows
  // with floats differ in outcome: "version":1.0 gets through the parser and is refused as not an
  // integer, giving invalid_metadata, while 0.5 in an unknown member is passed over by the readers
  // and gives json. The version 4294967296 is 2^32, the first value above the allowed range.
  const struct {
    const char* what;
    const Reader& read;
    std::string text;
    std::optional<ErrorKind> outcome;
  } cases[] = {
      {"root", root, kRoot, std::nullopt},
      {"timestamp", timestamp, kTimestamp, std::nullopt},
      {"snapshot", snapshot, kSnapshot, std::nullopt},
      {"targets", targets, kTargets, std::nullopt},
      {"trailing whitespace", root, kRoot + " \r\n\t", std::nullopt},
      {"unknown fields anywhere", root, replace(replace(kRoot, R"("version":1,)", R"("version":1,"x-note":{"a":[true,null,-1]},)"),
                                                 R"("keyval")", R"("x":"y","keyval")"), std::nullopt},
      {"two-part spec_version", root, replace(kRoot, "1.0.31", "1.0"), std::nullopt},
      {"no length nor hashes", timestamp, replace(kTimestamp, R"(,"length":10,"hashes":{"sha256":"ab"})", ""), std::nullopt},
      {"empty delegations", targets, replace(kTargets, R"("targets":{)", R"("delegations":{"keys":{},"roles":[]},"targets":{)"), std::nullopt},

      {"other _type", root, replace(kRoot, R"("_type":"root")", R"("_type":"targets")"), invalid},
      {"targets read as root", root, kTargets, invalid},
      {"spec_version 2", root, replace(kRoot, "1.0.31", "2.0.0"), invalid},
      {"spec_version one part", root, replace(kRoot, "1.0.31", "1"), invalid},
      {"spec_version not numeric", root, replace(kRoot, "1.0.31", "1.0.x"), invalid},
      {"version 0", root, replace(kRoot, R"("version":1)", R"("version":0)"), invalid},
      {"version above 32 bits", root, replace(kRoot, R"("version":1)", R"("version":4294967296)"), invalid},
      {"version as text", root, replace(kRoot, R"("version":1)", R"("version":"1")"), invalid},
      {"version as float", root, replace(kRoot, R"("version":1)", R"("version":1.0)"), invalid},
      {"bad expires", root, replace(kRoot, "2030-01-01T00:00:00Z", "2030-01-01"), invalid},
      {"no consistent_snapshot", root, replace(kRoot, R"("consistent_snapshot":true,)", ""), invalid},
      {"consistent_snapshot as text", root, replace(kRoot, R"("consistent_snapshot":true)", R"("consistent_snapshot":"yes")"), invalid},
      {"a top-level role missing", root, replace(kRoot, R"(,"targets":{"keyids":["k"],"threshold":1})", ""), invalid},
      {"an extra role", root, replace(kRoot, R"("targets":{)", R"("mirror":{"keyids":["k"],"threshold":1},"targets":{)"), invalid},
      {"threshold 0", root, replace(kRoot, R"("keyids":["k"],"threshold":1})", R"("keyids":["k"],"threshold":0})"), invalid},
      {"repeated key id in a role", root, replace(kRoot, R"("keyids":["k"])", R"("keyids":["k","k"])"), invalid},
      {"key without public", root, replace(kRoot, R"({"public":"00"})", "{}"), invalid},
      {"two signatures by one key id", root, replace(kRoot, R"([{"keyid":"k","sig":"00"}])", R"([{"keyid":"k","sig":"00"},{"keyid":"k","sig":"01"}])"), invalid},
      {"signatures not a list", root, replace(kRoot, R"([{"keyid":"k","sig":"00"}])", "{}"), invalid},
      {"no signed", root, R"({"signatures":[]})", invalid},
      {"not an object", root, "[1]", invalid},
      {"timestamp without snapshot.json", timestamp, replace(kTimestamp, "snapshot.json", "snapshot"), invalid},
      {"upper-case digest", timestamp, replace(kTimestamp, R"("ab")", R"("AB")"), invalid},
      {"odd-length digest", timestamp, replace(kTimestamp, R"("ab")", R"("abc")"), invalid},
      {"empty hashes", timestamp, replace(kTimestamp, R"({"sha256":"ab"})", "{}"), invalid},
      {"negative length", timestamp, replace(kTimestamp, R"("length":10)", R"("length":-1)"), invalid},
      {"snapshot entry without version", snapshot, replace(kSnapshot, R"({"version":1})", "{}"), invalid},
      {"target without length", targets, replace(kTargets, R"("length":3,)", ""), invalid},
      {"target without hashes", targets, replace(kTargets, R"(,"hashes":{"sha256":"0a0b"})", ""), invalid},
      {"delegations without keys", targets, replace(kTargets, R"("targets":{)", R"("delegations":{"roles":[]},"targets":{)"), invalid},
      {"delegated role with paths and prefixes", targets,
       replace(kTargets, R"("targets":{)", R"("delegations":{"keys":{},"roles":[{"name":"v","keyids":[],"threshold":1,"terminating":false,"paths":["a"],"path_hash_prefixes":["0"]}]},"targets":{)"), invalid},
      {"delegated role name repeated", targets,
       replace(kTargets, R"("targets":{)", R"("delegations":{"keys":{},"roles":[{"name":"v","keyids":[],"threshold":1,"terminating":false},{"name":"v","keyids":[],"threshold":1,"terminating":true}]},"targets":{)"), invalid},
      {"roles and succinct_roles", targets,
       replace(kTargets, R"("targets":{)", R"("delegations":{"keys":{},"roles":[],"succinct_roles":{}},"targets":{)"), invalid},

      {"trailing comma", root, replace(kRoot, R"("threshold":1}}}})", R"("threshold":1},}}})"), json},
      {"repeated key", root, replace(kRoot, R"("version":1,)", R"("version":1,"version":1,)"), json},
      {"trailing characters", root, kRoot + " x", json},
      {"nesting too deep", root, replace(kRoot, R"("version":1,)", R"("version":1,"x":)" + nested + ","), json},
      {"a float in signed", root, replace(kRoot, R"("version":1,)", R"("version":1,"x":0.5,)"), json},
      {"not JSON", root, "", json},
  };
  // EXPECT lets the loop go on after a mismatch, so one run reports all failing rows, each by its
  // label.
  for (const auto& c : cases) {
    EXPECT_EQ(c.read(c.text), c.outcome) << c.what;
  }
}

TEST(ParseMetadata, ReadsTheTypedFieldsAndTheCanonicalSignedPart) {
  auto root = parse_root(as_bytes(kRoot));
  // The lines below dereference the result, so a failed read has to end the test here.
  ASSERT_TRUE(root.has_value()) << root.error().message();
  EXPECT_TRUE(root->signed_data.consistent_snapshot);
  EXPECT_EQ(root->signed_data.expires, (UtcTime{2030, 1, 1, 0, 0}));
  EXPECT_EQ(root->signed_data.role_keys(RoleName::snapshot).keyids, std::vector<std::string>{"k"});
  EXPECT_EQ(root->signed_data.keys.at("k").public_key, "00");
  ASSERT_EQ(root->signatures.size(), 1u);
  EXPECT_EQ(root->signatures[0].keyid, "k");
  // In the source text `_type` is followed by spec_version. Finding consistent_snapshot there
  // instead shows that the canonical form orders members by key; the first 40 characters reach
  // just into the value `true`.
  EXPECT_EQ(root->canonical_signed.substr(0, 40), R"({"_type":"root","consistent_snapshot":tr)");

  // The same signed part written differently is the same document.
  const std::string spaced = replace(replace(kRoot, R"("version":1,)", R"( "version" : 1 ,)"), R"("sig":"00")", R"("sig":"11")");
  // Two edits are made at once: extra spaces inside `signed`, which the canonical form drops, and
  // another signature value, which lies outside `signed`. Neither may affect the comparison.
  EXPECT_TRUE(root->same_signed(*parse_root(as_bytes(spaced))));
  // A change of one day in the expiry is enough to make the documents differ.
  EXPECT_FALSE(root->same_signed(*parse_root(as_bytes(replace(kRoot, "2030-01-01", "2030-01-02")))));

  auto timestamp = parse_timestamp(as_bytes(kTimestamp));
  ASSERT_TRUE(timestamp.has_value());
  EXPECT_EQ(timestamp->signed_data.version, 3u);
  // The braces follow the field order of MetaFile: version 2, length 10, then the digest "ab"
  // decoded to the byte 0xab.
  EXPECT_EQ(timestamp->signed_data.snapshot_meta, (MetaFile{2, 10, {{"sha256", Bytes{0xab}}}}));

  auto snapshot = parse_snapshot(as_bytes(kSnapshot));
  ASSERT_TRUE(snapshot.has_value());
  ASSERT_NE(snapshot->signed_data.role_meta("targets"), nullptr);
  EXPECT_EQ(snapshot->signed_data.role_meta("targets")->version, 1u);
  // The lookup appends the suffix itself, so this searches for "targets.json.json" and finds
  // nothing.
  EXPECT_EQ(snapshot->signed_data.role_meta("targets.json"), nullptr);
  // An entry named without the suffix is still read successfully, but role_meta("targets")
  // searches for "targets.json" and misses it.
  auto bare = parse_snapshot(as_bytes(replace(kSnapshot, "targets.json", "targets")));
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->signed_data.role_meta("targets"), nullptr);

  // The two adjacent raw strings are joined into one replacement, which puts a delegations object
  // with one key and one role in front of `targets`.
  auto targets = parse_targets(as_bytes(replace(
      kTargets, R"("targets":{)",
      R"("delegations":{"keys":{"d":{"keytype":"ed25519","scheme":"ed25519","keyval":{"public":"01"}}},)"
      R"("roles":[{"name":"v","keyids":["d"],"threshold":1,"terminating":true,"paths":["v/*"]}]},"targets":{)")));
  ASSERT_TRUE(targets.has_value()) << targets.error().message();
  // "0a0b" decodes to two bytes. The "custom" member leaves no trace in TargetFile, so equality
  // covers the length and hashes alone.
  EXPECT_EQ(targets->signed_data.targets.at("a/b.bin"), (TargetFile{3, {{"sha256", Bytes{0x0a, 0x0b}}}}));
  ASSERT_TRUE(targets->signed_data.delegations.has_value());
  EXPECT_EQ(targets->signed_data.delegations->keys.size(), 1u);
  // The values stand in declaration order: name, key ids, threshold, terminating, paths and the
  // empty path_hash_prefixes. The comparison therefore also checks that the pattern went into
  // paths.
  EXPECT_EQ(targets->signed_data.delegations->roles,
            (std::vector<DelegatedRole>{{"v", {"d"}, 1, true, {"v/*"}, {}}}));
}

// Covers both directions of each conversion together with the inputs that have no counterpart: a
// role name in the wrong case and a file name without the suffix both give nullopt.
TEST(RoleNames, MapBetweenRolesAndMetaFileNames) {
  EXPECT_EQ(role_from_text("snapshot"), RoleName::snapshot);
  EXPECT_EQ(role_from_text("Snapshot"), std::nullopt);
  EXPECT_EQ(role_text(RoleName::targets), "targets");
  EXPECT_EQ(meta_file_name("targets"), "targets.json");
  EXPECT_EQ(meta_file_role("snapshot.json"), "snapshot");
  EXPECT_EQ(meta_file_role("snapshot"), std::nullopt);
}

}  // namespace
}  // namespace kq::tuf
