// Trust that survives restarts: every attempt runs in a fresh process that knows only trust.bin,
// the compiled-in root and the seed it is given.
#include <gtest/gtest.h>

#include "kq/platform/temp_dir.h"
#include "tests/trust/fixture_repository.h"

namespace {

namespace fs = std::filesystem;
using kq::testing::FixtureRepository;

// Runs one attempt in its own process; returns its one line of output.
std::string attempt(const fs::path& trust_dir, const fs::path& root_file, const fs::path& seed,
                    std::uint64_t now_ms, const std::string& target = "client.vqa") {
  using kq::testing::shell_quote;
  auto [out, status] = kq::testing::run_command(
      shell_quote(KQ_TRUST_ATTEMPT_TOOL) + " " + shell_quote(trust_dir.string()) + " " +
      shell_quote(root_file.string()) + " " + shell_quote(seed.string()) + " " + shell_quote(target) +
      " " + std::to_string(now_ms));
  if (status != 0) return "exit status " + std::to_string(status);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// A seed directory holding a copy of `repo`'s metadata with some files replaced.
fs::path seed_with(const FixtureRepository& repo, const fs::path& dir,
                   const std::vector<std::pair<std::string, kq::Bytes>>& replaced) {
  fs::create_directories(dir);
  fs::copy(repo.metadata(), dir / "metadata", fs::copy_options::recursive);
  for (const auto& [name, bytes] : replaced) kq::testing::write_bytes(dir / "metadata" / name, bytes);
  return dir;
}

class RestartTest : public ::testing::Test {
 protected:
  FixtureRepository make(const std::string& scenario) {
    auto repo = kq::testing::make_fixture_repository(scenario, tmp_ / scenario);
    EXPECT_TRUE(repo.has_value()) << repo.error().text();
    return repo.value_or(FixtureRepository{});
  }
  fs::path trust_dir() const { return tmp_ / "state-trust"; }
  kq::Bytes trust_file() const { return kq::testing::read_bytes(trust_dir() / "trust.bin"); }

  kq::platform::testing::TempDir tmp_;
};

TEST_F(RestartTest, RollbackOfEachRoleIsRefusedAfterARestart) {
  // Each scenario's client/ holds documents accepted earlier; its metadata/ then offers older
  // ones. The first process accepts the newer documents, the second sees the rollback.
  struct Case {
    const char* scenario;
    const char* refusal;
  };
  const Case cases[] = {
      {"rollback-timestamp", "refused role rollback or equivocation"},
      {"rollback-snapshot", "refused advertised snapshot rollback"},
      {"rollback-targets", "refused snapshot or advertised targets rollback"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    const FixtureRepository repo = make(c.scenario);
    const fs::path newer = seed_with(repo, tmp_ / (std::string(c.scenario) + "-newer"),
                                     {{"timestamp.json", kq::testing::read_bytes(repo.dir / "client/timestamp.json")}});
    const fs::path trust = tmp_ / (std::string(c.scenario) + "-trust");
    const std::uint64_t t = kq::testing::now_ms();
    EXPECT_TRUE(attempt(trust, repo.dir / "client/root.json", newer, t).starts_with("authorized "));
    EXPECT_EQ(attempt(trust, repo.dir / "client/root.json", repo.dir, t + 1000), c.refusal);
    // And the store stays refusing: a third process meets the same rollback.
    EXPECT_EQ(attempt(trust, repo.dir / "client/root.json", repo.dir, t + 2000), c.refusal);
  }
}

TEST_F(RestartTest, EquivocatingDocumentOfTheSameVersionIsRefused) {
  const FixtureRepository repo = make("valid");
  const fs::path root = repo.dir / "client/root.json";
  const std::uint64_t t = kq::testing::now_ms();
  ASSERT_TRUE(attempt(trust_dir(), root, repo.dir, t).starts_with("authorized "));
  // The same timestamp version with other bytes: still validly signed (only the whitespace
  // outside `signed` differs), but not the document this installation accepted.
  kq::Bytes other = repo.file("timestamp.json");
  other.insert(other.end(), {' ', '\n'});
  const fs::path equivocating = seed_with(repo, tmp_ / "equivocating", {{"timestamp.json", other}});
  EXPECT_EQ(attempt(trust_dir(), root, equivocating, t + 1000), "refused role rollback or equivocation");
  // The accepted document itself still passes after another restart.
  EXPECT_TRUE(attempt(trust_dir(), root, repo.dir, t + 2000).starts_with("authorized "));
}

TEST_F(RestartTest, ClockEarlierThanTheRecordedOneIsRefusedWithoutWriting) {
  const FixtureRepository repo = make("valid");
  const fs::path root = repo.dir / "client/root.json";
  const std::uint64_t t = kq::testing::now_ms();
  const std::string first = attempt(trust_dir(), root, repo.dir, t);
  ASSERT_TRUE(first.starts_with("authorized ")) << first;
  const kq::Bytes recorded = trust_file();
  EXPECT_EQ(attempt(trust_dir(), root, repo.dir, t - 1), "refused clock regression");
  EXPECT_EQ(trust_file(), recorded);
  // The same reading again appends nothing and authorizes the same target.
  EXPECT_EQ(attempt(trust_dir(), root, repo.dir, t), first);
  EXPECT_EQ(trust_file(), recorded);
  // A later reading appends one clock record and nothing else.
  EXPECT_EQ(attempt(trust_dir(), root, repo.dir, t + 5), first);
  EXPECT_GT(trust_file().size(), recorded.size());
  EXPECT_LT(trust_file().size(), recorded.size() + 40);
}

TEST_F(RestartTest, FrozenTimestampExpiresAtTheNextRun) {
  // The repository keeps serving a timestamp that was current when the first run accepted it.
  const FixtureRepository repo = make("freeze");
  const fs::path root = repo.dir / "client/root.json";
  const std::uint64_t now = kq::testing::now_ms();
  const std::uint64_t two_days_ago = now - 2 * 86'400'000;
  EXPECT_TRUE(attempt(trust_dir(), root, repo.dir, two_days_ago).starts_with("authorized "));
  EXPECT_EQ(attempt(trust_dir(), root, repo.dir, now), "refused current metadata expired");
}

}  // namespace
