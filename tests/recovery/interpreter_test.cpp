// A release whose launcher names an interpreter that resolves to a file of the installation: a
// file the kernel would map beside the launcher and run first, which no proof covers and which
// stays writable while it runs. Its name is a link outside the root, so that only where the link
// leads tells; the file it leads to is a program that leaves a marker when it runs. The seed
// admission, the update helper and the hand-off refuse such a release before anything is
// recorded for it, the start refuses it before the launcher's gate opens, and a link that turns
// into the installation after those checks (or leads there through the launcher's own working
// directory) is caught at the launcher's exec stop: none of the interpreter ever runs.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include "kq/platform/elf_image_test_support.h"
#include "kq/platform/fault.h"
#include "kq/platform/tracing_refusal_test_support.h"
#include "kq/release/flow/flow_test_support.h"
#include "kq/release/flow/launcher_start_testing.h"
#include "kq/release/flow/release_runtime.h"
#include "kq/release/flow/signed_release_test_support.h"
#include "kq/release/installation/installation.h"

namespace kq::release::flow {
namespace {

using namespace testing;

const std::string kInside = "program interpreter inside the installation";
const std::string kLauncherInside = "velquor-launcher.exe: " + kInside;

// A program that, run, creates the file `marker` and exits. Its machine code is its own, so it
// runs alike as a program and as another program's interpreter:
//   lea rdi, [rip + 26]   (the marker's path, after the code)
//   mov esi, O_WRONLY | O_CREAT;  mov edx, 0644;  mov eax, SYS_open;  syscall
//   xor edi, edi;  mov eax, SYS_exit_group;  syscall
std::string marker_program(const fs::path& marker) {
  constexpr std::size_t kCode = 0x800;
  const unsigned char code[] = {0x48, 0x8d, 0x3d, 0x1a, 0x00, 0x00, 0x00, 0xbe, 0x41, 0x00, 0x00,
                                0x00, 0xba, 0xa4, 0x01, 0x00, 0x00, 0xb8, 0x02, 0x00, 0x00, 0x00,
                                0x0f, 0x05, 0x31, 0xff, 0xb8, 0xe7, 0x00, 0x00, 0x00, 0x0f, 0x05};
  std::string image = platform::testing::crafted_static_pie().bytes();
  const std::uint64_t entry = kCode;
  std::memcpy(image.data() + offsetof(Elf64_Ehdr, e_entry), &entry, sizeof entry);
  const std::uint32_t flags = PF_R | PF_X;
  std::memcpy(image.data() + sizeof(Elf64_Ehdr) + offsetof(Elf64_Phdr, p_flags), &flags,
              sizeof flags);
  image.replace(kCode, sizeof code, reinterpret_cast<const char*>(code), sizeof code);
  const std::string path = marker.native() + '\0';
  image.replace(kCode + sizeof code, path.size(), path);
  return image;
}

class InterpreterInRoot : public SeededRoot {
 protected:
  static void SetUpTestSuite() {
    SeededRoot::SetUpTestSuite();
    if (::testing::Test::HasFatalFailure()) return;
    // Release 2 again, its launcher loaded by the interpreter the link names, its client the
    // marker program, released by a signer that does not judge launchers.
    const fs::path dir = shared_->path() / "linked";
    auto header = write_release(dir, *root_metadata_, 2, *realm_);
    ASSERT_TRUE(header) << header.error().text();
    write_release_programs(dir);
    auto built = package_builder::build_package(dir, *header, linked_package());
    ASSERT_TRUE(built) << built.error().text();
    linked_release_ = new std::string("2-" + hex_lower(built->sha256));
    ASSERT_TRUE(authorize_update(deployment(), linked_package(), false, linked_update()));
    // The marker program outside every root, which the link leads to while a release is judged.
    write_test_file(outside_interpreter(), marker_program(marker()));
    fs::permissions(outside_interpreter(), fs::perms::owner_all);
  }
  static void TearDownTestSuite() {
    delete linked_release_;
    SeededRoot::TearDownTestSuite();
  }

  // The interpreter every launcher of these releases names: a link outside every root.
  static fs::path interpreter_link() { return shared_->path() / "interpreter"; }
  // What the marker program leaves when it runs.
  static fs::path marker() { return shared_->path() / "interpreter-ran"; }
  static fs::path outside_interpreter() { return shared_->path() / "outside-ld.so"; }
  static fs::path linked_package() { return shared_->path() / "linked.vqa"; }
  static fs::path linked_update() { return shared_->path() / "update-linked"; }

  // The launcher that names the link, and the marker program as the release's client.
  static void write_release_programs(const fs::path& dir) {
    write_test_file(dir / "velquor-launcher.exe",
                    platform::testing::crafted_dynamic(interpreter_link().native()).bytes());
    write_test_file(dir / "velquor-client.exe", marker_program(marker()));
  }
  static void point_interpreter_at(const fs::path& target) {
    fs::remove(interpreter_link());
    fs::create_symlink(target, interpreter_link());
  }

  void SetUp() override {
    SeededRoot::SetUp();
    fs::remove(marker());
    fs::copy_file(deployment() / "channel.json", drive_ / "channel.json");
    fs::copy_file(deployment() / "repository/1.root.json", drive_ / "root.json");
    // Release 1's launcher resolves its activation once the run that started it has ended.
    write_test_file(drive_ / "launcher-resolve", std::string(KQ_UPDATE_HELPER) + "\n");
    steer("ready");
  }
  void TearDown() override {
    set_before_launch_step({});
    SeededRoot::TearDown();
  }

  Status run() {
    return run_release_runtime(drive_.string(), root(), bootstrap(), channel(), false);
  }
  Result<Selection> stored() {
    auto open = KQ_TRY(installation::open_installation(root(), bootstrap(), channel()));
    return open.selection;
  }
  // Release 1 admitted and started, its activation resolved; the release's directory.
  fs::path run_release_one() {
    Status ran = run();
    EXPECT_TRUE(ran) << ran.error().text();
    const fs::path report = drive_ / ("resolved-" + std::to_string(launchers().back()));
    EXPECT_TRUE(runtime::testing::eventually(
        [&] { return read_test_file(report).value_or("").starts_with("resolved"); }));
    end_launchers();
    fs::path dir;
    for (const auto& release : fs::directory_iterator(root() / "releases")) dir = release.path();
    return dir;
  }
  std::string stage_linked() {
    return stage_update(root(), linked_update(), linked_package(), deployment() / "channel.json",
                        deployment() / "repository/1.root.json");
  }
  fs::path linked_release_dir() const { return root() / "releases" / *linked_release_; }

  // Release 2 staged while its interpreter lies outside the root, and handed off; just before
  // its launcher's gate opens, once the start has judged its interpreter, the link turns to
  // `target`. The launcher is ended at its exec stop, and none of the interpreter runs.
  void turn_into_the_installation_before_the_exec(const fs::path& target) {
    if (!platform::testing::tracing_allowed()) GTEST_SKIP() << "no exec stop here";
    run_release_one();
    point_interpreter_at(outside_interpreter());
    ASSERT_EQ(stage_linked(), "");
    bool turned = false;
    set_before_launch_step([&](LaunchStep step) {
      if (step != LaunchStep::resume) return;
      point_interpreter_at(target);
      turned = true;
    });
    const Status ran = run();
    set_before_launch_step({});
    ASSERT_TRUE(turned) << "the start never came to its launcher";
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().text(), kInside);
    EXPECT_FALSE(fs::exists(marker()));
    auto handed = stored();
    ASSERT_TRUE(handed) << handed.error().text();
    EXPECT_EQ(handed->active->sequence, 2u);
  }

  static std::string* linked_release_;
};

std::string* InterpreterInRoot::linked_release_ = nullptr;

TEST_F(InterpreterInRoot, TheUpdateHelperRefusesOneInTheActiveRelease) {
  const fs::path active = run_release_one();
  point_interpreter_at(active / "velquor-client.exe");
  EXPECT_NE(stage_linked().find(kLauncherInside), std::string::npos);
  auto after = stored();
  ASSERT_TRUE(after) << after.error().text();
  EXPECT_FALSE(after->prepared);
  EXPECT_FALSE(after->work);
  EXPECT_FALSE(after->transition);
  EXPECT_FALSE(fs::exists(linked_release_dir()));
}

TEST_F(InterpreterInRoot, TheHandOffRefusesOneInTheReleaseItself) {
  // While the release is staged its own directory is not there yet: the helper finds nothing
  // where the link leads. Once it is, the hand-off refuses it while release 1 stays active.
  run_release_one();
  point_interpreter_at(linked_release_dir() / "velquor-client.exe");
  ASSERT_EQ(stage_linked(), "");
  auto staged = stored();
  ASSERT_TRUE(staged) << staged.error().text();
  ASSERT_TRUE(staged->prepared);
  const std::size_t started = launchers().size();
  const Status ran = run();
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().text(), kLauncherInside);
  auto refused = stored();
  ASSERT_TRUE(refused) << refused.error().text();
  EXPECT_EQ(refused->active->sequence, 1u);
  EXPECT_EQ(refused->prepared, staged->prepared);
  EXPECT_EQ(launchers().size(), started);
  EXPECT_FALSE(fs::exists(marker()));
}

TEST_F(InterpreterInRoot, TheExecStopEndsOneThatALinkTurnedIntoTheRelease) {
  turn_into_the_installation_before_the_exec(linked_release_dir() / "velquor-client.exe");
}

TEST_F(InterpreterInRoot, TheExecStopEndsOneFoundThroughTheLaunchersWorkingDirectory) {
  // The start resolves /proc/self/cwd as its own working directory; the kernel resolves it, at
  // the launcher's exec, as the launcher's: the release directory.
  turn_into_the_installation_before_the_exec("/proc/self/cwd/velquor-client.exe");
}

TEST_F(InterpreterInRoot, ASeedIsRefusedAtItsAdmissionOrBeforeItsLauncherRuns) {
  // A deployment whose seed is the linked release as release 1.
  const fs::path dir = tmp_.path() / "linked-seed";
  auto seed = unchecked_seed(dir, *realm_, write_release_programs);
  ASSERT_TRUE(seed) << seed.error().text();
  const auto& [deployment, root_metadata, channel_json, built] = *seed;
  const std::string release = "1-" + hex_lower(built.sha256);

  struct Case {
    std::string what;
    std::function<fs::path(const fs::path&)> target;  // where the link leads, given the root
    std::string text;
    bool admitted;
    // Tracing refused, so that the launcher has no exec stop: only the start's check before
    // its gate opens stands.
    bool without_stop = false;
  };
  const Case cases[] = {
      // A program the installer left beside the seed.
      {"a file of the installation, refused by the admission",
       [](const fs::path& install) {
         fs::copy_file(outside_interpreter(), install / "seed/velquor-ld.so");
         return install / "seed/velquor-ld.so";
       },
       kLauncherInside, false},
      // Nothing there while the seed is admitted; the start finds the release's file.
      {"a file of the release, refused by the start",
       [&](const fs::path& install) {
         return install / "releases" / release / "velquor-client.exe";
       },
       kInside, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path install = dir / ("root-" + std::to_string(&c - cases));
    fs::create_directories(install);
    fs::copy(deployment / "seed", install / "seed", fs::copy_options::recursive);
    point_interpreter_at(c.target(install));

    std::optional<platform::testing::ScopedFault> refused;
    if (c.without_stop) refused.emplace(platform::Op::trace, 0, ENOSYS);
    const Status ran = run_release_runtime(drive_.string(), install, as_bytes(root_metadata),
                                           as_bytes(channel_json), false);
    refused.reset();
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().text(), c.text);
    EXPECT_FALSE(fs::exists(marker()));
    auto open = installation::open_installation(install, as_bytes(root_metadata),
                                                as_bytes(channel_json));
    ASSERT_TRUE(open) << open.error().text();
    EXPECT_EQ(open->selection.active.has_value(), c.admitted);
    if (!c.admitted) {
      EXPECT_FALSE(open->selection.work);
      EXPECT_FALSE(open->selection.transition);
      EXPECT_TRUE(!fs::exists(install / "releases") || fs::is_empty(install / "releases"));
    }
  }
}

}  // namespace
}  // namespace kq::release::flow
