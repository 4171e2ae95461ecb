#include "kq/release/flow/seed_admission.h"

#include <gtest/gtest.h>

#include "kq/platform/elf_image_test_support.h"
#include "kq/release/flow/flow_test_support.h"
#include "kq/release/flow/signed_release_test_support.h"
#include "kq/release/flow/release_runtime.h"
#include "kq/release/installation/installation.h"
#include "kq/platform/clock.h"
#include "kq/platform/fault.h"
#include "kq/release/channel/channel.h"

namespace kq::release::flow {
namespace {

using namespace testing;

class FirstRun : public SeededRoot {
 protected:
  Status run(bool recover = false) {
    return run_release_runtime(drive_.string(), root(), bootstrap(), channel(), recover);
  }
};

TEST_F(FirstRun, AdmitsTheSeedAndReachesReadyThenTheNextRunLaunchesIt) {
  steer("ready");
  Status first = run();
  ASSERT_TRUE(first) << first.error().text();
  auto open = installation::open_installation(root(), bootstrap(), channel());
  ASSERT_TRUE(open) << open.error().text();
  ASSERT_TRUE(open->selection.active);
  EXPECT_EQ(open->selection.active->sequence, 1u);
  EXPECT_FALSE(open->selection.work);
  ASSERT_TRUE(open->selection.transition);
  const std::string attempt = open->selection.transition->attempt;
  open = Result<installation::Installation>(fail("closed"));

  end_launchers();
  Status second = run();
  ASSERT_TRUE(second) << second.error().text();
  // A pending launch is started again under its attempt.
  auto reopened = installation::open_installation(root(), bootstrap(), channel());
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->selection.transition->attempt, attempt);
}

TEST_F(FirstRun, AMissingSeedFileStopsItBeforeAnythingIsMade) {
  fs::remove(root() / "seed/metadata/snapshot.json");
  Status ran = run();
  ASSERT_FALSE(ran);
  EXPECT_NE(ran.error().text().find("No such file or directory"), std::string::npos)
      << ran.error().text();
  EXPECT_FALSE(fs::exists(root() / "state"));
}

TEST_F(FirstRun, ALeftoverOfAFailedCreationIsDiscardedAndTheRunCreatesAgain) {
  steer("ready");
  // The first publication of install.bin fails part-way: state/ is left without a whole record.
  {
    platform::testing::ScopedFault fault(platform::Op::rename, 1, EIO);
    Status failed = run();
    ASSERT_FALSE(failed);
  }
  ASSERT_TRUE(fs::exists(root() / "state"));
  ASSERT_FALSE(installation::open_installation(root(), bootstrap(), channel()));
  Status again = run();
  ASSERT_TRUE(again) << again.error().text();
  auto open = installation::open_installation(root(), bootstrap(), channel());
  ASSERT_TRUE(open) << open.error().text();
  ASSERT_TRUE(open->selection.active);
  EXPECT_EQ(open->selection.active->sequence, 1u);
}

TEST_F(FirstRun, AnAdmittedInstallationRefusesASecondAdmission) {
  steer("ready");
  ASSERT_TRUE(run());
  auto open = installation::open_installation(root(), bootstrap(), channel());
  ASSERT_TRUE(open);
  Status again = admit_seed(*open);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text(), "seed already admitted");
}

// A seed whose launcher no start could run whole, authorized by a signer that does not judge
// the launcher, is refused once its package is read: no work, release or stage is recorded or
// made for it.
TEST_F(FirstRun, ASeedWhoseLauncherCannotRunIsRefusedBeforeAnythingIsRecordedForIt) {
  const std::string program = *read_test_file("/bin/true");
  struct Case {
    std::string name;
    std::string launcher;
    std::string text;
  };
  const Case cases[] = {
      {"interpreter", platform::testing::crafted_dynamic("velquor-client.exe").bytes(),
       "velquor-launcher.exe: program interpreter not absolute"},
      {"truncated", program.substr(0, 4096), "velquor-launcher.exe: Exec format error (os error 8)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = tmp_.path() / c.name;
    auto seed = unchecked_seed(dir, *realm_, [&](const fs::path& release) {
      write_test_file(release / "velquor-launcher.exe", c.launcher);
    });
    ASSERT_TRUE(seed) << seed.error().text();
    const auto& [deployment, root_metadata, channel_json, built] = *seed;
    const fs::path install = dir / "root";
    fs::create_directories(install);
    fs::copy(deployment / "seed", install / "seed", fs::copy_options::recursive);

    Status ran = run_release_runtime(drive_.string(), install, as_bytes(root_metadata),
                                     as_bytes(channel_json), false);
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().text(), c.text);
    auto open = installation::open_installation(install, as_bytes(root_metadata), as_bytes(channel_json));
    ASSERT_TRUE(open) << open.error().text();
    EXPECT_FALSE(open->selection.active);
    EXPECT_FALSE(open->selection.work);
    EXPECT_FALSE(open->selection.transition);
    for (const char* made : {"releases", "state/staging", "state/cache"}) {
      EXPECT_TRUE(!fs::exists(install / made) || fs::is_empty(install / made)) << made;
    }
    EXPECT_TRUE(launchers().empty());
  }
}

// On "alpha" the installer's timestamp decides where the metadata comes from: the seed while it
// is valid, the channel's repository once it has expired (here a loopback port where nothing
// listens, so the remote attempt fails where the seed attempt succeeds).
TEST(RefreshTrust, AlphaGoesToItsRepositoryOnlyWithAnExpiredInstallerTimestamp) {
  platform::testing::TempDir tmp;
  const fs::path dir = tmp.path() / "alpha";
  ASSERT_EQ(deploy("init " + shell_quote(dir) +
                   " --channel alpha --repository-base https://127.0.0.1:9/releases/alpha/"),
            "");
  const std::string root_metadata = *read_test_file(dir / "repository/1.root.json");
  // An alpha package of this deployment: the kit signs no other file.
  Manifest header = package::testing::write_native_release(tmp.path() / "release");
  header.bootstrap_sha256 = hex_lower(sha256_digest(as_bytes(root_metadata)));
  ASSERT_TRUE(package_builder::build_package(tmp.path() / "release", header, tmp.path() / "client.vqa"));
  const std::string package = shell_quote(tmp.path() / "client.vqa");
  const std::string channel_json = *read_test_file(dir / "channel.json");
  auto channel = parse_release_channel(as_bytes(channel_json));
  ASSERT_TRUE(channel) << channel.error().text();

  struct Case {
    std::string timestamp_expires;  // empty: a year ahead, like the other roles
    std::string error;              // empty: authorized (from the seed)
  };
  // The seed's own attempt would fail "current metadata expired"; the remote one cannot connect.
  const Case cases[] = {{"", ""}, {"2001-01-01T00:00:00Z", "release repository refused"}};
  for (const Case& c : cases) {
    std::string publish = "publish " + shell_quote(dir) + " --package " + package;
    if (!c.timestamp_expires.empty()) publish += " --timestamp-expires " + c.timestamp_expires;
    ASSERT_EQ(deploy(publish), "");
    ASSERT_EQ(deploy("seed " + shell_quote(dir) + " --package " + package), "");
    platform::testing::TempDir root;
    auto created = installation::create_installation(root.path(), as_bytes(root_metadata),
                                                     as_bytes(channel_json));
    ASSERT_TRUE(created) << created.error().text();
    auto now = platform::system_utc_millis();
    ASSERT_TRUE(now);
    auto authorized = refresh_trust(dir / "seed", *now, *created, *channel);
    if (c.error.empty()) {
      ASSERT_TRUE(authorized) << authorized.error().text();
      EXPECT_EQ(authorized->target, "channels/alpha/windows-x86_64/client.vqa");
    } else {
      ASSERT_FALSE(authorized) << c.timestamp_expires;
      EXPECT_EQ(authorized.error().text(), c.error);
    }
  }
}

}  // namespace
}  // namespace kq::release::flow
