#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include <gtest/gtest.h>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/release/trust/trust_attempt.h"
#include "kq/release/trust/trust_store.h"
#include "kq/tuf/fixture_repository.h"

namespace {

namespace fs = std::filesystem;
using kq::tuf::testing::read_file;
using kq::tuf::testing::run_command;
using kq::tuf::testing::shell_quote;

const std::string kTool = KQ_DEPLOY_TOOL;
const std::string kTarget = "channels/qualification/windows-x86_64/client.vqa";

std::string deploy(const std::string& arguments) {
  const auto [output, status] = run_command(shell_quote(kTool) + " " + arguments + " 2>&1");
  return status == 0 ? "" : "velquor-deploy " + arguments + ": " + output;
}

void write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::uint64_t now_ms() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

class DeployKit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    dir_ = tmp_.path() / "deployment";
    package_ = tmp_.path() / "client.vqa";
    write(package_, std::string(70000, 'p'));
    ASSERT_EQ(deploy("init " + shell_quote(dir_) +
                     " --channel qualification --repository-base https://releases.example/q/"),
              "");
  }

  // Our seed-form trust attempt over `seed`/metadata, from a fresh trust store.
  kq::Result<kq::release::trust::TargetAuthorization> attempt(const fs::path& seed) {
    const kq::Bytes root = read_file(dir_ / "repository/1.root.json");
    const fs::path trust = tmp_.path() / ("trust-" + std::to_string(++attempts_));
    auto owner = KQ_TRY(kq::release::trust::save_trust_store(trust, root));
    return kq::release::trust::update_trust(seed, owner, kTarget, now_ms());
  }

  kq::tuf::testing::TempDir tmp_;
  fs::path dir_, package_;
  int attempts_ = 0;
};

TEST_F(DeployKit, SeedOfAPublishedPackageIsAuthorizedAndInventoried) {
  ASSERT_EQ(deploy("publish " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");
  ASSERT_EQ(deploy("seed " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");

  auto authorized = attempt(dir_ / "seed");
  ASSERT_TRUE(authorized) << authorized.error().text();
  EXPECT_EQ(authorized->target, kTarget);
  EXPECT_EQ(authorized->bytes, 70000u);
  EXPECT_EQ(authorized->sha256, kq::sha256_digest(read_file(package_)));

  const kq::Bytes bytes = read_file(dir_ / "inventory.json");
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_TRUE(text.starts_with(R"({"schema":"velquor.v4.installer-inventory/1","files":[{"path":"seed/client.vqa","bytes":70000,"sha256":")"))
      << text;
  for (const char* name : {"1.root.json", "1.snapshot.json", "1.targets.json", "root.json",
                           "snapshot.json", "targets.json", "timestamp.json"}) {
    EXPECT_NE(text.find(std::string("\"seed/metadata/") + name + "\""), std::string::npos) << name;
  }
  // The seed's root.json is the root a bootstrap of this deployment compiles in.
  EXPECT_EQ(read_file(dir_ / "seed/metadata/root.json"), read_file(dir_ / "repository/1.root.json"));

  const kq::Bytes channel = read_file(dir_ / "channel.json");
  EXPECT_EQ(std::string(channel.begin(), channel.end()),
            R"({"schema":"velquor.v4.release-channel/1","channel":"qualification","platform":"windows-x86_64","bootstrap_abi":2,"repository_base":"https://releases.example/q/","target":"channels/qualification/windows-x86_64/client.vqa"})");

  // Private keys are the owner's alone, and a second init keeps them.
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "keys/root-1.pem").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir_ / "keys").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_NE(deploy("init " + shell_quote(dir_) + " --channel qualification --repository-base https://x/"), "");
}

TEST_F(DeployKit, NewPackageAfterARootRotationIsAuthorizedFromTheFirstRoot) {
  ASSERT_EQ(deploy("publish " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");
  ASSERT_EQ(deploy("rotate-root " + shell_quote(dir_)), "");
  write(package_, std::string(5000, 'q'));
  ASSERT_EQ(deploy("publish " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");
  ASSERT_EQ(deploy("seed " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");
  EXPECT_TRUE(fs::exists(dir_ / "seed/metadata/2.root.json"));
  EXPECT_TRUE(fs::exists(dir_ / "seed/metadata/2.targets.json"));
  EXPECT_TRUE(fs::exists(dir_ / "keys/retired/root-1.v1.pem"));

  auto authorized = attempt(dir_ / "seed");
  ASSERT_TRUE(authorized) << authorized.error().text();
  EXPECT_EQ(authorized->bytes, 5000u);

  // The independent client agrees, over the repository as a host serves it.
  const auto tools = kq::tuf::testing::fixture_tools();
  if (!tools.error.empty()) GTEST_SKIP() << tools.error;
  const fs::path repo = tmp_.path() / "served";
  fs::create_directories(repo / "client");
  fs::copy(dir_ / "repository", repo / "metadata", fs::copy_options::recursive);
  fs::copy_file(dir_ / "repository/1.root.json", repo / "client/root.json");
  write(repo / "scenario.json", R"({"target":")" + kTarget + R"("})");
  auto answer = kq::tuf::testing::run_reference_client(tools, repo, {kTarget});
  ASSERT_TRUE(answer) << answer.error().message();
  const kq::json::Value* outcome = answer->find("outcome");
  ASSERT_TRUE(outcome && outcome->as_text()) << kq::json::write_value(*answer);
  EXPECT_EQ(*outcome->as_text(), "ok") << kq::json::write_value(*answer);
  const kq::json::Value* found = answer->find("targets") ? answer->find("targets")->find(kTarget) : nullptr;
  ASSERT_TRUE(found && found->find("length")) << kq::json::write_value(*answer);
  EXPECT_EQ(*found->find("length")->as_u64(), 5000u);
  EXPECT_EQ(*found->find("sha256")->as_text(), kq::hex_lower(kq::sha256_digest(read_file(package_))));
}

}  // namespace
