/*
 * Tests the replay of trust records, its memo, the live comparison, the parent description check
 * and the payload frame. The replay tests build small logs from the documents of a fixture
 * repository and run them against that repository's root. Refusals are checked by their exact
 * error text, so a case that fails at an earlier check than the intended one is noticed.
 */
#include "kq/release/trust/provenance.h"

#include <gtest/gtest.h>

#include "kq/json/base64.h"
#include "kq/release/trust/trust_frame.h"
#include "kq/release/trust/trust_test_support.h"
#include "kq/release/trust/utc_from_millis.h"

namespace kq::release::trust {
namespace {

using Replay = testing::TrustStoreFixture;

Record clock(std::uint64_t at) { return ClockRecord{at}; }
Record meta(std::uint64_t at, std::string role, std::uint32_t version, const Bytes& bytes) {
  // Encodes the bytes canonically, so a case built with this helper gets past the base64 check and
  // reaches the check it is about.
  return MetadataRecord{at, std::move(role), version, json::encode_base64(bytes)};
}

class ReplayTest : public Replay {
 protected:
  // Starts from a payload made for the fixture's root and replaces its whole record list.
  Payload with(std::vector<Record> records) {
    Payload p = new_trust_payload(repo_->root);
    p.records = std::move(records);
    return p;
  }
  Bytes ts() const { return repo_->file("timestamp.json"); }
  Bytes snap() const { return repo_->file("1.snapshot.json"); }
  Bytes targets() const { return repo_->file("1.targets.json"); }
  // Read once per test, so clock and metadata records agree on the time to the millisecond, as the
  // replay demands.
  const std::uint64_t t = kq::testing::now_ms();
};

TEST_F(ReplayTest, EmptyLogTrustsOnlyTheBootstrapRoot) {
  auto view = check_metadata_provenance(with({}), repo_->root);
  ASSERT_TRUE(view.has_value()) << view.error().text();
  EXPECT_FALSE(view->last_clock.has_value());
  EXPECT_FALSE(view->database.timestamp().has_value());
  // The bootstrap root counts as accepted without any record, so the role map has one entry and
  // not zero.
  EXPECT_EQ(view->versions.accepted.size(), 1u);
  EXPECT_EQ(view->versions.accepted.at("root").sha256, sha256_digest(repo_->root));
  EXPECT_EQ(view->documents.size(), 1u);
}

TEST_F(ReplayTest, AcceptedLogRebuildsTheDatabase) {
  auto view = check_metadata_provenance(
      with({clock(t), meta(t, "timestamp", 1, ts()), meta(t, "snapshot", 1, snap()),
            meta(t, "targets", 1, targets())}),
      repo_->root);
  ASSERT_TRUE(view.has_value()) << view.error().text();
  EXPECT_EQ(view->last_clock, t);
  EXPECT_TRUE(view->database.targets().has_value());
  // This number comes from the timestamp's description of the snapshot, and the next one from the
  // snapshot's description of the targets.
  EXPECT_EQ(view->versions.advertised_snapshot, 1u);
  EXPECT_EQ(view->versions.advertised_targets, 1u);
  EXPECT_EQ(view->documents.at("snapshot"), snap());
  // Passing the view's own database as the live one makes the identity comparison hold, which
  // leaves expiry and the repeated release rules to be tested.
  EXPECT_TRUE(check_live_durable(*view, view->database, *utc_from_millis(t)).has_value());
}

TEST_F(ReplayTest, UnjustifiedRecordsAreRefused) {
  // The role parse runs before the parent check, so the altered bytes must still parse as a
  // snapshot. A trailing space does that while changing both length and digest.
  Bytes snapshot_other = snap();
  snapshot_other.push_back(' ');  // not the snapshot the timestamp describes
  const std::uint64_t last = kLatestClockReading;
  struct Case {
    const char* name;
    std::vector<Record> records;
    const char* text;
  };
  // Each log is valid up to the record under test. For "record version differs" the record claims
  // 2 while the document says 1. The root given again has the accepted version and digest, so it
  // passes the rollback rule and is refused by the database update.
  const std::vector<Case> cases = {
      {"same clock twice", {clock(t), clock(t)}, "historical clock order"},
      {"clock going back", {clock(t), clock(t - 1)}, "historical clock order"},
      {"clock after the last day", {clock(last + 1)}, "UTC time range"},
      {"metadata before any clock", {meta(t, "timestamp", 1, ts())}, "metadata clock provenance"},
      {"metadata of an earlier clock", {clock(t), clock(t + 1), meta(t, "timestamp", 1, ts())}, "metadata clock provenance"},
      {"unknown role", {clock(t), meta(t, "mirror", 1, ts())}, "unsupported metadata role"},
      {"record version differs", {clock(t), meta(t, "timestamp", 2, ts())}, "record version"},
      {"document of another role", {clock(t), meta(t, "snapshot", 1, ts())}, "TUF release verification refused"},
      {"snapshot before a timestamp", {clock(t), meta(t, "snapshot", 1, snap())}, "snapshot parent missing"},
      {"targets before a snapshot", {clock(t), meta(t, "timestamp", 1, ts()), meta(t, "targets", 1, targets())}, "targets parent missing"},
      {"snapshot the timestamp does not describe",
       {clock(t), meta(t, "timestamp", 1, ts()), meta(t, "snapshot", 1, snapshot_other)},
       "parent version/length/SHA256 mismatch"},
      {"the same timestamp twice", {clock(t), meta(t, "timestamp", 1, ts()), meta(t, "timestamp", 1, ts())}, "redundant acceptance record"},
      {"the bootstrap root again", {clock(t), meta(t, "root", 1, repo_->root)}, "TUF release verification refused"},
  };
  for (const auto& c : cases) {
    auto view = check_metadata_provenance(with(c.records), repo_->root);
    // Must stop the test on a value, because the next line reads the error.
    ASSERT_FALSE(view.has_value()) << c.name;
    EXPECT_EQ(view.error().text(), c.text) << c.name;
  }
  // A base64 text that is not canonical.
  Payload p = with({clock(t)});
  // Only the newline is wrong; the same record without it is accepted in other tests.
  p.records.push_back(MetadataRecord{t, "timestamp", 1, json::encode_base64(ts()) + "\n"});
  EXPECT_EQ(check_metadata_provenance(p, repo_->root).error().text(), "metadata base64");
  // The latest reading that converts is a valid clock.
  EXPECT_TRUE(check_metadata_provenance(with({clock(last)}), repo_->root).has_value());
}

TEST_F(ReplayTest, MemoGivesWhatAReplayFromTheStartGives) {
  // One memo through logs that grow, fail in their new tail, change an earlier record, shrink and
  // change root: each result must be the one a replay from the start gives.
  Bytes snapshot_other = snap();
  snapshot_other.push_back(' ');
  const std::vector<Record> good = {clock(t), meta(t, "timestamp", 1, ts()), meta(t, "snapshot", 1, snap()),
                                    meta(t, "targets", 1, targets())};
  // The memo holds one record after the first log and two after the second. The third fails, so
  // two remain and the fourth adds one. The fifth fails from the start and leaves three, which the
  // sixth extends to four. The seventh is shorter, so it is replayed from the root and the memo
  // falls back to two. The last fails because its clock repeats the remembered one.
  const std::vector<std::vector<Record>> logs = {
      {clock(t)},
      {good[0], good[1]},
      {good[0], good[1], meta(t, "snapshot", 1, snapshot_other)},  // a bad tail
      {good[0], good[1], good[2]},
      {good[0], meta(t, "timestamp", 1, snap()), good[2]},  // an earlier record changed
      good,
      {good[0], good[1]},  // shorter than the log remembered
      {good[0], good[1], clock(t)},
  };
  // A single memo serves the whole loop; a new one per log would never have a prefix to reuse.
  ReplayMemo memo;
  for (std::size_t i = 0; i < logs.size(); ++i) {
    const Payload log = with(logs[i]);
    auto expected = check_metadata_provenance(log, repo_->root);
    auto got = memo.replay(log, repo_->root);
    ASSERT_EQ(got.has_value(), expected.has_value()) << "log " << i;
    if (!expected) {
      EXPECT_EQ(got.error().text(), expected.error().text()) << "log " << i;
      // A failed result has no view to compare, but the loop goes on, so the next log shows that
      // the failure did not disturb the memo.
      continue;
    }
    EXPECT_EQ(got->last_clock, expected->last_clock) << "log " << i;
    EXPECT_EQ(got->documents, expected->documents) << "log " << i;
    EXPECT_EQ(got->versions.accepted.size(), expected->versions.accepted.size()) << "log " << i;
    EXPECT_EQ(got->versions.advertised_snapshot, expected->versions.advertised_snapshot) << "log " << i;
    EXPECT_EQ(got->versions.advertised_targets, expected->versions.advertised_targets) << "log " << i;
  }
  // Another bootstrap root is never answered from the memo.
  const Bytes other_root = to_bytes("{}");
  // The memo now holds the first two records of `good`, so the records alone would allow reuse.
  // Only the comparison of root bytes prevents it.
  EXPECT_EQ(memo.replay(with(good), other_root).error().text(),
            check_metadata_provenance(with(good), other_root).error().text());
}

TEST_F(ReplayTest, LiveDurableComparison) {
  // This log stops after the snapshot, so the targets role is the first one found missing.
  auto partial = check_metadata_provenance(
      with({clock(t), meta(t, "timestamp", 1, ts()), meta(t, "snapshot", 1, snap())}), repo_->root);
  ASSERT_TRUE(partial.has_value()) << partial.error().text();
  const tuf::UtcTime now = *utc_from_millis(t);
  EXPECT_EQ(check_live_durable(*partial, partial->database, now).error().text(), "targets missing");
  // A clock record alone accepts no document; the timestamp, which is tested first, is what is
  // reported.
  auto bare = check_metadata_provenance(with({clock(t)}), repo_->root);
  EXPECT_EQ(check_live_durable(*bare, bare->database, now).error().text(), "timestamp missing");

  auto full = check_metadata_provenance(
      with({clock(t), meta(t, "timestamp", 1, ts()), meta(t, "snapshot", 1, snap()),
            meta(t, "targets", 1, targets())}),
      repo_->root);
  ASSERT_TRUE(full.has_value());
  // Expiry exactly at the time of the check counts as expired.
  const tuf::UtcTime expiry = full->database.targets()->signed_data.expires;
  tuf::UtcTime before = expiry;
  before.second_of_day -= 1;
  EXPECT_TRUE(check_live_durable(*full, full->database, before).has_value());
  EXPECT_EQ(check_live_durable(*full, full->database, expiry).error().text(), "current metadata expired");
  // A live database that differs from the durable one.
  EXPECT_EQ(check_live_durable(*full, partial->database, now).error().text(), "live/durable identity mismatch");
}

TEST_F(ReplayTest, ParentDescription) {
  const Bytes doc = to_bytes("document");
  const Digest d = sha256_digest(doc);
  // Describes the document exactly: version 3, its true length and its SHA-256. The variants below
  // each change one thing in a copy.
  tuf::MetaFile good{3, doc.size(), {{"sha256", Bytes(d.begin(), d.end())}}};
  EXPECT_TRUE(check_parent_description(good, 3, doc).has_value());
  struct Case {
    const char* name;
    tuf::MetaFile meta;
    std::uint32_t version;
    const char* text;
  };
  tuf::MetaFile no_length = good;
  no_length.length.reset();
  tuf::MetaFile no_sha = good;
  // Another hash algorithm does not stand in for SHA-256, even when a length is given.
  no_sha.hashes = {{"sha512", Bytes(64, 1)}};
  tuf::MetaFile longer = good;
  longer.length = doc.size() + 1;
  tuf::MetaFile short_sha = good;
  // Leaves a correct 31-byte prefix, so only the size test can refuse it.
  short_sha.hashes["sha256"].pop_back();
  const Case cases[] = {
      {"no length", no_length, 3, "parent length/SHA256 required"},
      {"no sha256", no_sha, 3, "parent length/SHA256 required"},
      {"other version", good, 4, "parent version/length/SHA256 mismatch"},
      {"other length", longer, 3, "parent version/length/SHA256 mismatch"},
      {"31-byte digest", short_sha, 3, "parent version/length/SHA256 mismatch"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_parent_description(c.meta, c.version, doc).error().text(), c.text) << c.name;
  }
}

TEST(TrustPayloadFrame, PayloadLevelChecks) {
  const Bytes root = to_bytes("{\"root\":1}");
  Payload empty = new_trust_payload(root);
  auto frame = encode_trust_frame(empty, false);
  ASSERT_TRUE(frame.has_value());
  const std::string json = *trust_payload_json(empty);
  // Spells out the exact text, because field order and spacing are part of what the decoder
  // accepts.
  EXPECT_EQ(json, "{\"schema\":\"velquor.v4.release-trust/1\",\"bootstrap_sha256\":\"" +
                      empty.bootstrap_sha256 + "\",\"records\":[]}");
  // An uncompressed frame is 51 bytes longer than the JSON it carries.
  EXPECT_EQ(frame->size(), 51 + json.size());
  EXPECT_EQ(*decode_trust_frame(*frame, root), empty);
  // The compressed form must decode to the same payload, with no flag passed to the decoder.
  EXPECT_EQ(*decode_trust_frame(*encode_trust_frame(empty, true), root), empty);

  // Puts any text in a well-formed frame, so that decoding gets past the frame and fails on the
  // payload itself.
  const auto decode_json = [&](std::string_view text) {
    return decode_trust_frame(*frame_trust_json(text, false), root);
  };
  // Turns the final "[]}" into "[] }": the same JSON value, but no longer the canonical bytes.
  const std::string spaced = json.substr(0, json.size() - 1) + " }";
  const std::string kind_last = "{\"schema\":\"velquor.v4.release-trust/1\",\"bootstrap_sha256\":\"" +
                                empty.bootstrap_sha256 + "\",\"records\":[{\"at_ms\":5,\"kind\":\"clock\"}]}";
  std::string other_schema = json;
  // Swaps 7 characters for 7, so the schema name keeps its length and differs only in its last
  // digit.
  other_schema.replace(other_schema.find("trust/1"), 7, "trust/2");
  struct Case {
    const char* name;
    Result<Payload> got;
    const char* text;
  };
  const Case cases[] = {
      {"a space added", decode_json(spaced), "trust payload canonical shape or bootstrap"},
      {"kind after the fields", decode_json(kind_last), "trust payload canonical shape or bootstrap"},
      {"other schema", decode_json(other_schema), "trust payload canonical shape or bootstrap"},
      {"other bootstrap root", decode_trust_frame(*frame, to_bytes("{\"root\":2}")), "trust payload canonical shape or bootstrap"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.got.has_value()) << c.name;
    EXPECT_EQ(c.got.error().text(), c.text) << c.name;
  }
  // An empty payload behind a valid header is a JSON error, with its position.
  auto none = decode_json("");
  ASSERT_FALSE(none.has_value());
  EXPECT_TRUE(none.error().text().starts_with("EOF while parsing a value")) << none.error().text();

  Payload full = empty;
  // Clocks run from 1 to kMaxTrustRecords, which fills the list to its limit while keeping the
  // times rising.
  for (std::uint64_t i = 0; i < kMaxTrustRecords; ++i) full.records.push_back(ClockRecord{i + 1});
  auto full_frame = encode_trust_frame(full, false);
  ASSERT_TRUE(full_frame.has_value());
  EXPECT_EQ(decode_trust_frame(*full_frame, root)->records.size(), kMaxTrustRecords);
  // One record over the limit. The encoder refuses it by name, while trust_payload_json still
  // gives its text, which shows that the decoder applies the limit on its own.
  full.records.push_back(ClockRecord{kMaxTrustRecords + 1});
  EXPECT_EQ(encode_trust_frame(full, false).error().text(), "trust record capacity");
  EXPECT_EQ(decode_json(*trust_payload_json(full)).error().text(), "trust payload canonical shape or bootstrap");
}

}  // namespace
}  // namespace kq::release::trust
