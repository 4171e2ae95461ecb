#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/release/package/package_test_support.h"
#include "kq/release/trust/trust_attempt.h"
#include "kq/release/trust/trust_store.h"
#include "kq/tuf/fixture_repository.h"
#include "tests/cli/program_run.h"
#include "tools/package/package_builder.h"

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

std::string text_of(const fs::path& path) {
  const kq::Bytes bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

std::uint64_t now_ms() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

// Every file below `dir` with its bytes.
std::map<std::string, std::string> tree_of(const fs::path& dir) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) tree[fs::relative(entry.path(), dir)] = text_of(entry.path());
  }
  return tree;
}

class DeployKit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    dir_ = tmp_.path() / "deployment";
    package_ = tmp_.path() / "client.vqa";
    ASSERT_EQ(deploy("init " + shell_quote(dir_) +
                     " --channel qualification --repository-base https://releases.example/q/"),
              "");
    build_package(package_, 1);
  }

  // A package of sequence `sequence` that a bootstrap of the deployment reads; `change` alters
  // its manifest header first.
  void build_package(const fs::path& out, std::uint64_t sequence,
                     const std::function<void(kq::release::Manifest&)>& change = {}) {
    const fs::path release = tmp_.path() / ("release-" + std::to_string(sequence));
    kq::release::Manifest header = kq::release::package::testing::write_public_release(release);
    header.channel = "qualification";
    header.bootstrap_sha256 = kq::hex_lower(kq::sha256_digest(read_file(dir_ / "repository/1.root.json")));
    header.sequence = sequence;
    header.label = "qualification " + std::to_string(sequence);
    if (change) change(header);
    auto built = kq::package_builder::build_package(release, header, out);
    ASSERT_TRUE(built) << built.error().text();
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
  const std::uint64_t bytes = fs::file_size(package_);

  auto authorized = attempt(dir_ / "seed");
  ASSERT_TRUE(authorized) << authorized.error().text();
  EXPECT_EQ(authorized->target, kTarget);
  EXPECT_EQ(authorized->bytes, bytes);
  EXPECT_EQ(authorized->sha256, kq::sha256_digest(read_file(package_)));

  const std::string text = text_of(dir_ / "inventory.json");
  EXPECT_TRUE(text.starts_with(R"({"schema":"velquor.v4.installer-inventory/1","files":[{"path":"seed/client.vqa","bytes":)" +
                               std::to_string(bytes) + R"(,"sha256":")"))
      << text;
  for (const char* name : {"1.root.json", "1.snapshot.json", "1.targets.json", "root.json",
                           "snapshot.json", "targets.json", "timestamp.json"}) {
    EXPECT_NE(text.find(std::string("\"seed/metadata/") + name + "\""), std::string::npos) << name;
  }
  // The seed's root.json is the root a bootstrap of this deployment compiles in.
  EXPECT_EQ(read_file(dir_ / "seed/metadata/root.json"), read_file(dir_ / "repository/1.root.json"));

  EXPECT_EQ(text_of(dir_ / "channel.json"),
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
  build_package(package_, 2);
  ASSERT_EQ(deploy("publish " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");
  ASSERT_EQ(deploy("seed " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");
  EXPECT_TRUE(fs::exists(dir_ / "seed/metadata/2.root.json"));
  EXPECT_TRUE(fs::exists(dir_ / "seed/metadata/2.targets.json"));
  EXPECT_TRUE(fs::exists(dir_ / "keys/retired/root-1.v1.pem"));
  const std::uint64_t bytes = fs::file_size(package_);

  auto authorized = attempt(dir_ / "seed");
  ASSERT_TRUE(authorized) << authorized.error().text();
  EXPECT_EQ(authorized->bytes, bytes);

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
  EXPECT_EQ(*found->find("length")->as_u64(), bytes);
  EXPECT_EQ(*found->find("sha256")->as_text(), kq::hex_lower(kq::sha256_digest(read_file(package_))));
}

// A timestamp that has expired already is signed as given: an alpha seed ships one so that
// its bootstrap asks the release host.
TEST_F(DeployKit, PublishSignsTheTimestampExpiryItIsGiven) {
  ASSERT_EQ(deploy("publish " + shell_quote(dir_) + " --package " + shell_quote(package_) +
                   " --timestamp-expires 2000-01-01T00:00:00Z"),
            "");
  EXPECT_NE(text_of(dir_ / "repository/timestamp.json").find(R"("expires":"2000-01-01T00:00:00Z")"),
            std::string::npos);
}

// What a bootstrap of the deployment would refuse is refused before anything is signed, and
// the deployment stays as it was: a date it cannot read, a file that is no package of this
// deployment.
TEST_F(DeployKit, PublishRefusesWhatABootstrapWouldRefuse) {
  const fs::path other = tmp_.path() / "other.vqa";
  struct Case {
    std::string name;
    std::function<void()> make;           // writes `other`
    std::vector<std::string> extra;       // arguments after --package
    int status;
    std::string error;                    // the first line on standard error
  };
  const std::string prefix = "velquor-deploy publish: " + other.string() + ": ";
  const auto date = [&](const std::string& text) {
    return Case{"date " + text, [&] { fs::copy_file(package_, other); }, {"--timestamp-expires", text}, 2,
                "velquor-deploy: --timestamp-expires: not a UTC date-time YYYY-MM-DDTHH:MM:SSZ: " + text};
  };
  const std::vector<Case> cases = {
      date("tomorrow"),
      date("2030-01-01"),
      date("2030-01-01T00:00:00+01:00"),
      date("2030-02-30T00:00:00Z"),
      date("2030-01-01T00:00:00.5Z"),
      date("2030-01-01 00:00:00Z"),
      {"not a package", [&] { write(other, "build-host-7\n"); }, {}, 1, prefix + "package frame"},
      {"another channel", [&] { build_package(other, 5, [](auto& m) { m.channel = "alpha"; }); }, {}, 1,
       prefix + "package manifest policy"},
      {"another trust root",
       [&] { build_package(other, 5, [](auto& m) { m.bootstrap_sha256 = std::string(64, 'b'); }); }, {}, 1,
       prefix + "package manifest policy"},
      {"a declared digest that is none",
       [&] { build_package(other, 5, [](auto& m) { m.content_identity = "content"; }); }, {}, 1,
       prefix + "public digest grammar"},
      {"a corrupt manifest digest",
       [&] {
         std::string bytes = text_of(package_);
         bytes[30] = static_cast<char>(bytes[30] ^ 1);  // in the header's manifest SHA-256
         write(other, bytes);
       },
       {}, 1, prefix + "manifest identity"},
      {"a package cut short",
       [&] {
         const std::string bytes = text_of(package_);
         write(other, bytes.substr(0, bytes.size() - 1));
       },
       {}, 1, prefix + "package frame"},
  };
  // One package published first, so that the refusals meet a repository with a history.
  ASSERT_EQ(deploy("publish " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");
  const auto before = tree_of(dir_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(other);
    c.make();
    std::vector<std::string> args{"publish", dir_.string(), "--package", other.string()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const fs::path cwd = tmp_.path() / "cwd";
    fs::create_directories(cwd);
    const auto run = kq::testing::run_program(kTool, args, cwd);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.first_error_line(), c.error);
    EXPECT_TRUE(tree_of(dir_) == before) << "the deployment changed";
    EXPECT_TRUE(fs::is_empty(cwd));
  }
}

// The bootstrap of an installation root must be a program, and one built against this
// deployment when its compiled-in root shows it; nothing is written when it is not.
TEST_F(DeployKit, AssembleRefusesABootstrapOfAnotherKind) {
  ASSERT_EQ(deploy("publish " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");
  ASSERT_EQ(deploy("seed " + shell_quote(dir_) + " --package " + shell_quote(package_)), "");
  const fs::path other_deployment = tmp_.path() / "other-deployment";
  ASSERT_EQ(deploy("init " + shell_quote(other_deployment) +
                   " --channel qualification --repository-base https://releases.example/q/"),
            "");
  const std::string own_root = text_of(dir_ / "repository/1.root.json");
  const std::string other_root = text_of(other_deployment / "repository/1.root.json");
  const auto program = [&](const std::string& name, const std::string& bytes, fs::perms perms) {
    const fs::path path = tmp_.path() / name;
    write(path, bytes);
    fs::permissions(path, perms);
    return path;
  };
  const fs::perms runnable = fs::perms::owner_all;
  struct Case {
    std::string name;
    fs::path bootstrap;
    std::string error;  // empty: assembled
  };
  const std::vector<Case> cases = {
      {"a text file", program("hostname", "build-host-7\n", fs::perms::owner_read | fs::perms::owner_write),
       ": not an executable file"},
      {"a directory", tmp_.path(), ": not an executable file"},
      {"a missing file", tmp_.path() / "missing", ": not an executable file"},
      {"the build's bootstrap, built against the build's deployment", KQ_BOOTSTRAP_PROGRAM,
       ": built against another deployment's root"},
      {"a program with another deployment's root",
       program("other-bootstrap", "\x7f" "ELF..." + other_root + "...", runnable),
       ": built against another deployment's root"},
      {"a program with this deployment's root",
       program("own-bootstrap", "\x7f" "ELF..." + other_root + "..." + own_root + "...", runnable), ""},
      {"a program whose root cannot be told", program("plain", "\x7f" "ELF plain program", runnable), ""},
  };
  const auto before = tree_of(dir_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = tmp_.path() / "root";
    fs::remove_all(out);
    const auto run = kq::testing::run_program(
        kTool, {"assemble", dir_.string(), "--bootstrap", c.bootstrap.string(), out.string()}, tmp_.path());
    if (c.error.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(read_file(out / "velquor-bootstrap.exe"), read_file(c.bootstrap));
      EXPECT_EQ(read_file(out / "seed/client.vqa"), read_file(package_));
    } else {
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_EQ(run.first_error_line(), "velquor-deploy assemble: " + c.bootstrap.string() + c.error);
      EXPECT_FALSE(fs::exists(out));
    }
    EXPECT_TRUE(tree_of(dir_) == before) << "the deployment changed";
  }
}

}  // namespace
