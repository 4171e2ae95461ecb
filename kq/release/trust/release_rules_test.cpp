/*
 * Feeds role documents, built as JSON text, through the two steps a repository uses:
 * check_role_documents parses them, then check_snapshot_topology judges them against an accepted
 * state. The string builders nest from a single entry up to the signed envelope, so a case can
 * alter one detail and keep the rest valid. The signatures list stays empty, which works because
 * parsing verifies no signature. Table cases hold the exact error text expected, or nullptr for
 * acceptance. The last two tests cover refusals of the parse step and the texts given to TUF
 * client errors.
 */
#include "kq/release/trust/release_rules.h"

#include <gtest/gtest.h>

#include <any>

namespace kq::release::trust {
namespace {

const std::string kHash(64, 'a');
const std::string kOtherHash(64, 'b');

// With `length` false the member is left out altogether, not written as zero. An empty `hashes`
// selects the default sha256 object; other text goes in as it is, so a case can describe a file by
// another algorithm.
std::string meta_entry(std::uint32_t version, bool length = true, const std::string& hashes = "") {
  std::string e = "{\"version\":" + std::to_string(version);
  if (length) e += ",\"length\":10";
  e += ",\"hashes\":" + (hashes.empty() ? "{\"sha256\":\"" + kHash + "\"}" : hashes) + "}";
  return e;
}

// `body` follows the expires value directly, so it has to bring its own leading comma. `version`
// is the document's own, apart from the versions its entries describe.
std::string envelope(const std::string& type, std::uint32_t version, const std::string& body) {
  return "{\"signatures\":[],\"signed\":{\"_type\":\"" + type +
         "\",\"spec_version\":\"1.0.31\",\"version\":" + std::to_string(version) +
         ",\"expires\":\"2030-01-01T00:00:00Z\"" + body + "}}";
}

std::string timestamp(std::uint32_t v, const std::string& snapshot_entry) {
  return envelope("timestamp", v, ",\"meta\":{\"snapshot.json\":" + snapshot_entry + "}");
}
std::string snapshot(std::uint32_t v, const std::string& meta) {
  return envelope("snapshot", v, ",\"meta\":{" + meta + "}");
}
std::string targets(std::uint32_t v, const std::string& targets_body, const std::string& extra = "") {
  return envelope("targets", v, ",\"targets\":{" + targets_body + "}" + extra);
}
std::string target_entry(const std::string& hashes) {
  return "{\"length\":5,\"hashes\":" + hashes + "}";
}

// Parse failures and rule failures come back the same way, so a table can expect either text. The
// rules must get the bytes that were parsed, because a repeated version is compared by digest.
Status topology(const AcceptedVersions& state, std::string_view role, const std::string& text) {
  auto doc = check_role_documents(role, as_bytes(text));
  if (!doc) return fail(doc.error());
  return check_snapshot_topology(state, role, *doc, as_bytes(text));
}

TEST(ReleaseRules, ShapeOfEachRole) {
  const std::string sha = "{\"sha256\":\"" + kHash + "\"}";
  // Two copies make 128 hex digits, the right size for SHA-512, so the absent sha256 is the one
  // thing to refuse.
  const std::string sha512_only = "{\"sha512\":\"" + kHash + kHash + "\"}";
  // 62 hex digits decode to 31 bytes, one short of a SHA-256.
  const std::string short_sha = "{\"sha256\":\"" + kHash.substr(0, 62) + "\"}";
  // No delegated role uses this key. The key alone is enough for a refusal, whereas a delegations
  // object with both parts empty is accepted.
  const std::string one_key =
      ",\"delegations\":{\"keys\":{\"k1\":{\"keytype\":\"ed25519\",\"scheme\":\"ed25519\","
      "\"keyval\":{\"public\":\"" + kHash + "\"}}},\"roles\":[]}";
  struct Case {
    const char* name;
    const char* role;
    std::string doc;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {"timestamp describing fully", "timestamp", timestamp(1, meta_entry(1)), nullptr},
      {"timestamp without length", "timestamp", timestamp(1, meta_entry(1, false)), "parent length/SHA256 required"},
      {"timestamp without sha256", "timestamp", timestamp(1, meta_entry(1, true, sha512_only)), "parent length/SHA256 required"},
      {"snapshot of targets", "snapshot", snapshot(1, "\"targets.json\":" + meta_entry(1)), nullptr},
      {"snapshot listing two", "snapshot",
       snapshot(1, "\"targets.json\":" + meta_entry(1) + ",\"vendor.json\":" + meta_entry(1)), "snapshot topology"},
      {"snapshot listing nothing", "snapshot", snapshot(1, ""), "snapshot topology"},
      {"snapshot listing another role", "snapshot", snapshot(1, "\"vendor.json\":" + meta_entry(1)), "targets description missing"},
      {"snapshot without targets length", "snapshot", snapshot(1, "\"targets.json\":" + meta_entry(1, false)), "parent length/SHA256 required"},
      {"targets without targets", "targets", targets(1, ""), nullptr},
      {"targets with empty delegations", "targets",
       targets(1, "\"a\":" + target_entry(sha), ",\"delegations\":{\"keys\":{},\"roles\":[]}"), nullptr},
      {"targets delegating one key", "targets", targets(1, "", one_key), "delegations unsupported"},
      {"target without sha256", "targets", targets(1, "\"a\":" + target_entry(sha512_only)), "target SHA256 required"},
      {"target with a 31-byte sha256", "targets", targets(1, "\"a\":" + target_entry(short_sha)), "target SHA256 shape"},
  };
  for (const auto& c : cases) {
    // An empty state has nothing accepted or advertised, so a refusal here comes from the
    // document's shape and not from a rollback rule.
    const Status s = topology({}, c.role, c.doc);
    if (c.error == nullptr) {
      EXPECT_TRUE(s.has_value()) << c.name << ": " << s.error().text();
    } else {
      ASSERT_FALSE(s.has_value()) << c.name;
      EXPECT_EQ(s.error().text(), c.error) << c.name;
    }
  }
}

TEST(ReleaseRules, RollbackEquivocationAndAdvertisedVersions) {
  const std::string ts3 = timestamp(3, meta_entry(5));
  AcceptedVersions state;
  state.accepted["timestamp"] = {3, sha256_digest(as_bytes(ts3))};
  // No case offers a snapshot or targets document at its accepted version, so these digests are
  // never the deciding part.
  state.accepted["snapshot"] = {5, sha256_digest(as_bytes("other"))};
  state.accepted["targets"] = {4, sha256_digest(as_bytes("other"))};
  state.advertised_snapshot = 5;
  state.advertised_targets = 4;
  // `v` is the snapshot's own version and `t` the targets version it describes. snap(6, 3) is
  // newer than the accepted snapshot 5, yet is refused because 3 lies below the advertised targets
  // 4.
  const auto snap = [](std::uint32_t v, std::uint32_t t) {
    return snapshot(v, "\"targets.json\":" + meta_entry(t));
  };
  struct Case {
    const char* name;
    const char* role;
    std::string doc;
    const char* error;
  };
  // A higher version passes, a lower one is refused, and an equal one passes only with the same
  // digest. The added space leaves the parsed content at version 3 but changes the hash, which
  // makes it equivocation.
  const Case cases[] = {
      {"the accepted timestamp again", "timestamp", ts3, nullptr},
      {"same version, one byte different", "timestamp", ts3 + " ", "role rollback or equivocation"},
      {"older timestamp", "timestamp", timestamp(2, meta_entry(5)), "role rollback or equivocation"},
      {"newer timestamp naming the advertised snapshot", "timestamp", timestamp(4, meta_entry(5)), nullptr},
      {"newer timestamp naming an older snapshot", "timestamp", timestamp(4, meta_entry(4)), "advertised snapshot rollback"},
      {"newer snapshot naming the advertised targets", "snapshot", snap(6, 4), nullptr},
      {"newer snapshot naming older targets", "snapshot", snap(6, 3), "snapshot or advertised targets rollback"},
      {"snapshot below the accepted one", "snapshot", snap(4, 4), "role rollback or equivocation"},
      {"targets below the accepted one", "targets", targets(3, ""), "role rollback or equivocation"},
      {"newer targets", "targets", targets(5, ""), nullptr},
  };
  for (const auto& c : cases) {
    const Status s = topology(state, c.role, c.doc);
    if (c.error == nullptr) {
      EXPECT_TRUE(s.has_value()) << c.name << ": " << s.error().text();
    } else {
      ASSERT_FALSE(s.has_value()) << c.name;
      EXPECT_EQ(s.error().text(), c.error) << c.name;
    }
  }
  // Advertised versions hold even where no document of the role was accepted yet.
  AcceptedVersions advertised_only;
  advertised_only.advertised_snapshot = 7;
  advertised_only.advertised_targets = 9;
  // The described targets version 9 equals the advertised 9, so the refusal comes from the
  // snapshot's own version, 6 against 7.
  EXPECT_EQ(topology(advertised_only, "snapshot", snap(6, 9)).error().text(),
            "snapshot or advertised targets rollback");
  EXPECT_EQ(topology(advertised_only, "targets", targets(8, "")).error().text(), "targets rollback");
}

TEST(ReleaseRules, RoleDocumentsAreBoundedAndNamed) {
  EXPECT_EQ(check_role_documents("mirrors", as_bytes("{}")).error().text(), "unsupported metadata role");
  // One byte over 1 MiB. Blanks are no JSON either, so the bound text shows that size is judged
  // before parsing.
  const std::string big(1'048'577, ' ');
  EXPECT_EQ(check_role_documents("timestamp", as_bytes(big)).error().text(), "metadata bound");
  EXPECT_EQ(check_role_documents("timestamp", as_bytes("{not json")).error().text(),
            "TUF release verification refused");
  // The role argument picks the reader, so a document of another role fails as a parse error and
  // not as a topology error.
  EXPECT_EQ(check_role_documents("timestamp", as_bytes(snapshot(1, ""))).error().text(),
            "TUF release verification refused");
}

TEST(ReleaseRules, TufErrorTexts) {
  struct Case {
    tuf::Error error;
    const char* text;
  };
  // A repository error shows its own words only when it carries a kq::Error. The same label around
  // a plain string gives the fixed refusal, which keeps the carried detail out of the program's
  // output.
  const Case cases[] = {
      {tuf::Error(tuf::ErrorKind::bad_signature, "x"), "release metadata signature invalid"},
      {tuf::Error(tuf::ErrorKind::expired, "x"), "current metadata expired"},
      {wrap_program_error(Error("metadata request bound")), "metadata request bound"},
      {tuf::Error::repository("release-trust", std::any(std::string("secret detail"))), "release repository refused"},
      {tuf::Error::not_found("timestamp", 0), "TUF release verification refused"},
      {tuf::Error(tuf::ErrorKind::missing_signatures, "x"), "TUF release verification refused"},
  };
  for (const auto& c : cases) EXPECT_EQ(tuf_error_text(c.error), c.text);
}

}  // namespace
}  // namespace kq::release::trust
