// The trusted state as a replay uses it: documents applied one at a time, each at its own time.
#include "kq/tuf/trusted_state.h"

#include <gtest/gtest.h>

#include "kq/tuf/fixture_repository.h"

namespace kq::tuf {
namespace {

using testing::TempDir;
using namespace std::chrono_literals;

class TrustedStateTest : public ::testing::Test {
 protected:
  // Generates `scenario`; false (with a failure) when it cannot.
  bool load(const std::string& scenario) {
    const auto tools = testing::fixture_tools();
    const std::string error = tools.error.empty() ? testing::make_repository(tools, scenario, dir_.path()) : tools.error;
    EXPECT_EQ(error, "");
    return error.empty();
  }
  Bytes file(const std::string& name) const { return testing::read_file(dir_.path() / "metadata" / name); }
  Bytes client_root() const { return testing::read_file(dir_.path() / "client" / "root.json"); }

  TempDir dir_;
  const UtcTime now_ = testing::utc_now();
};

TEST_F(TrustedStateTest, ARootMustCarryItsOwnThreshold) {
  ASSERT_TRUE(load("root-rotation-unsigned-by-new"));
  // Version 2 is signed by the old root key only, which it no longer lists.
  auto state = TrustedState::from_root(file("2.root.json"));
  ASSERT_FALSE(state.has_value());
  EXPECT_EQ(state.error().kind(), ErrorKind::missing_signatures);
  EXPECT_TRUE(TrustedState::from_root(file("1.root.json")).has_value());
}

TEST_F(TrustedStateTest, ANewRootsSignaturesAreCheckedBeforeItsVersion) {
  // Version 3 where 2 is due, and not signed by the root key it names.
  ASSERT_TRUE(load("root-skips-version-unsigned-by-new"));
  auto state = *TrustedState::from_root(client_root());
  const auto refused = state.update_root(file("2.root.json"));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), ErrorKind::missing_signatures) << refused.error().message();
  EXPECT_EQ(state.root().signed_data.version, 1u);
}

TEST_F(TrustedStateTest, RootUpdatesKeepTheOtherRolesAndGoOneVersionAtATime) {
  ASSERT_TRUE(load("rotations-20"));
  auto state = *TrustedState::from_root(client_root());
  ASSERT_EQ(state.update_timestamp(file("timestamp.json"), now_), Change::accepted);
  ASSERT_EQ(state.update_snapshot(file("1.snapshot.json"), now_), Change::accepted);
  ASSERT_EQ(state.update_targets(file("1.targets.json"), now_), Change::accepted);

  // Root 3 is signed by root 2's key and its own, which root 1 does not trust.
  EXPECT_EQ(state.update_root(file("3.root.json")).error().kind(), ErrorKind::missing_signatures);
  ASSERT_EQ(state.update_root(file("2.root.json")), Change::accepted);
  EXPECT_EQ(state.update_root(file("2.root.json")).error().kind(), ErrorKind::bad_version);
  EXPECT_EQ(state.root().signed_data.version, 2u);
  // No fast-forward recovery: the key rotation keeps what was trusted.
  EXPECT_TRUE(state.timestamp().has_value());
  EXPECT_TRUE(state.snapshot().has_value());
  EXPECT_TRUE(state.targets().has_value());
  // In order, root 3 is accepted.
  EXPECT_EQ(state.update_root(file("3.root.json")), Change::accepted);
}

TEST_F(TrustedStateTest, TheSameDocumentAgainChangesNothing) {
  ASSERT_TRUE(load("valid"));
  auto state = *TrustedState::from_root(client_root());
  for (int round = 0; round < 2; ++round) {
    const Change expected = round == 0 ? Change::accepted : Change::unchanged;
    EXPECT_EQ(state.update_timestamp(file("timestamp.json"), now_), expected);
    EXPECT_EQ(state.update_snapshot(file("1.snapshot.json"), now_), expected);
    EXPECT_EQ(state.update_targets(file("1.targets.json"), now_), expected);
  }
}

TEST_F(TrustedStateTest, RolesNeedTheirParentsFirst) {
  ASSERT_TRUE(load("valid"));
  auto state = *TrustedState::from_root(client_root());
  EXPECT_EQ(state.find_target("client.vqa").error().kind(), ErrorKind::missing_role);
  EXPECT_EQ(state.update_snapshot(file("1.snapshot.json"), now_).error().kind(), ErrorKind::missing_role);
  EXPECT_EQ(state.update_targets(file("1.targets.json"), now_).error().kind(), ErrorKind::missing_role);
  ASSERT_EQ(state.update_timestamp(file("timestamp.json"), now_), Change::accepted);
  EXPECT_EQ(state.update_targets(file("1.targets.json"), now_).error().kind(), ErrorKind::missing_role);
  // Documents of the wrong role are refused where they are read.
  EXPECT_EQ(state.update_snapshot(file("1.targets.json"), now_).error().kind(), ErrorKind::length_or_hash);
  EXPECT_EQ(state.update_timestamp(file("1.snapshot.json"), now_).error().kind(), ErrorKind::invalid_metadata);
  ASSERT_EQ(state.update_snapshot(file("1.snapshot.json"), now_), Change::accepted);
  ASSERT_EQ(state.update_targets(file("1.targets.json"), now_), Change::accepted);
  EXPECT_EQ(state.find_target("client.vqa")->length, 1240u);
  EXPECT_EQ(state.find_target("missing.bin").error().kind(), ErrorKind::target_not_found);
}

TEST_F(TrustedStateTest, ExpiryIsMeasuredAtTheTimeGiven) {
  // Expired a day ago: refused now, accepted as of two days ago, as a replay of a record made
  // then would apply it.
  for (const char* role : {"timestamp", "snapshot", "targets"}) {
    TempDir dir;
    const auto tools = testing::fixture_tools();
    ASSERT_EQ(testing::make_repository(tools, std::string("expired-") + role, dir.path()), "");
    const auto read = [&](const char* name) { return testing::read_file(dir.path() / "metadata" / name); };
    const UtcTime then = testing::utc_now(-48h);
    auto state = *TrustedState::from_root(testing::read_file(dir.path() / "client" / "root.json"));
    const Bytes timestamp = read("timestamp.json"), snapshot = read("1.snapshot.json"), targets = read("1.targets.json");
    const std::string which = role;
    if (which == "timestamp") {
      EXPECT_EQ(state.update_timestamp(timestamp, now_).error().kind(), ErrorKind::expired);
      EXPECT_EQ(state.update_timestamp(timestamp, then), Change::accepted);
      continue;
    }
    ASSERT_EQ(state.update_timestamp(timestamp, now_), Change::accepted);
    if (which == "snapshot") {
      EXPECT_EQ(state.update_snapshot(snapshot, now_).error().kind(), ErrorKind::expired);
      EXPECT_FALSE(state.snapshot().has_value());
      EXPECT_EQ(state.update_snapshot(snapshot, then), Change::accepted);
      continue;
    }
    ASSERT_EQ(state.update_snapshot(snapshot, now_), Change::accepted);
    EXPECT_EQ(state.update_targets(targets, now_).error().kind(), ErrorKind::expired);
    EXPECT_EQ(state.update_targets(targets, then), Change::accepted);
  }
}

TEST_F(TrustedStateTest, RollbacksAreRefusedAgainstWhatIsTrusted) {
  ASSERT_TRUE(load("rollback-targets"));
  auto state = testing::client_state(dir_.path());
  ASSERT_TRUE(state.has_value()) << state.error().message();
  // The client trusts version 2 of everything; snapshot 3 names targets 1.
  EXPECT_EQ(state->update_timestamp(file("timestamp.json"), now_), Change::accepted);  // version 3
  EXPECT_EQ(state->update_snapshot(file("3.snapshot.json"), now_).error().kind(), ErrorKind::rollback);
  EXPECT_EQ(state->snapshot()->signed_data.version, 2u);
}

}  // namespace
}  // namespace kq::tuf
