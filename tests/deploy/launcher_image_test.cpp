// The kit releases no launcher that the kernel would refuse, kill at its exec, map only in part,
// or start with an interpreter found beside it or through the launcher's own process:
// velquor-package, publish and velquor-dev-release each refuse it in one line and write nothing.
#include "kq/platform/elf_image_test_support.h"
#include "tests/deploy/deploy_kit_fixture.h"

namespace {

using namespace kq::deploy_testing;
using kq::platform::testing::crafted_dynamic;
using kq::platform::testing::crafted_static_pie;

// One case: name labels the trace, bytes is the whole launcher file, and refusal is the text each
// of the three tools must print after the path, so a rewording in one tool alone fails the test.
struct Launcher {
  std::string name;
  std::string bytes;
  std::string refusal;
};

// The two altered static-pies differ by one field from the image released at the end of the test,
// so that field alone accounts for their refusal. The cuts of /bin/true stop at different depths:
// 20 bytes end inside the 64-byte ELF header, 64 keep the header but no program headers, and 4,096
// leave out what the file holds beyond them. /proc/self/cwd is absolute, yet leads to wherever the
// process stands, hence its own message.
std::vector<Launcher> unrunnable_launchers() {
  const std::string program = text_of("/bin/true");
  const std::string format = "Exec format error (os error 8)";
  kq::platform::testing::CraftedElf other = crafted_static_pie();
  other.machine = EM_AARCH64;
  kq::platform::testing::CraftedElf overfull = crafted_static_pie();
  overfull.segments[0].memory_bytes = 4095;
  const std::string long_name = kq::platform::testing::padded_path("/lib64/ld-linux-x86-64.so.2", 4097);
  return {
      {"an interpreter beside the launcher", crafted_dynamic("velquor-client.exe").bytes(),
       "program interpreter not absolute"},
      {"an interpreter in the launcher's working directory",
       crafted_dynamic("/proc/self/cwd/velquor-client.exe").bytes(), "program interpreter not a plain path"},
      {"an interpreter name longer than the kernel reads", crafted_dynamic(long_name, 16384).bytes(), format},
      {"a segment of more file bytes than memory", overfull.bytes(), format},
      {"cut to 20 bytes", program.substr(0, 20), format},
      {"cut to 64 bytes", program.substr(0, 64), format},
      {"cut to 4,096 bytes", program.substr(0, 4096), format},
      {"a program of another machine", other.bytes(), format},
  };
}

TEST_F(DeployKit, NoToolReleasesALauncherThatCannotRunWhole) {
  // Taken once, ahead of the loop, so a write to the repository by any case also fails the cases
  // after it.
  const auto before = tree_of(dir_ / "repository");
  int n = 0;
  for (const Launcher& launcher : unrunnable_launchers()) {
    SCOPED_TRACE(launcher.name);
    // Each case has its own directory (launcher-1, launcher-2, ...), so no earlier output can
    // upset the checks that nothing was written.
    const fs::path work = tmp_.path() / ("launcher-" + std::to_string(++n));
    fs::create_directories(work);

    const fs::path release = work / "release";
    const fs::path description = describe_release(release);
    // Written after describe_release has returned, so the description was made without these
    // bytes; the expected line must still be the launcher's own refusal.
    write(release / "velquor-launcher.exe", launcher.bytes);
    const fs::path out = work / "client.vqa";
    const auto packed = kq::testing::run_program(
        kPackageTool, {release.string(), description.string(), out.string()}, work);
    EXPECT_EQ(packed.status, 1) << packed.err;
    EXPECT_EQ(packed.err, "velquor-package: " + (release / "velquor-launcher.exe").string() + ": " +
                              launcher.refusal + "\n");
    EXPECT_FALSE(fs::exists(out));

    const fs::path package = work / "other.vqa";
    // The package is built with the bad launcher already inside, leaving publish to find it there;
    // its line names the package first, then the member.
    build_package(package, 2, {}, [&](const fs::path& dir) {
      write(dir / "velquor-launcher.exe", launcher.bytes);
    });
    const std::string publish = "publish " + shell_quote(dir_) + " --package " + shell_quote(package);
    EXPECT_EQ(deploy(publish), "velquor-deploy " + publish + ": velquor-deploy publish: " +
                                   package.string() + ": velquor-launcher.exe: " +
                                   launcher.refusal + "\n");
    EXPECT_EQ(tree_of(dir_ / "repository"), before);

    const fs::path stand_in = work / "stand-in";
    write(stand_in, launcher.bytes);
    // With the owner's execute bit set, the file's mode cannot be what gets it refused.
    fs::permissions(stand_in, fs::perms::owner_all);
    const fs::path development = work / "development";
    const auto released = kq::testing::run_program(
        KQ_DEV_RELEASE_TOOL,
        {development.string(), (dir_ / "repository/1.root.json").string(), stand_in.string(), "7"},
        work);
    EXPECT_EQ(released.status, 1) << released.err;
    EXPECT_EQ(released.err, "velquor-dev-release: " + stand_in.string() + ": " + launcher.refusal + "\n");
    EXPECT_FALSE(fs::exists(development));
  }
  // A static-pie launcher, loaded by no interpreter, is released.
  const fs::path package = tmp_.path() / "static-pie.vqa";
  build_package(package, 2, {}, [&](const fs::path& dir) {
    write(dir / "velquor-launcher.exe", crafted_static_pie().bytes());
  });
  // Without this case, tools that refused every launcher would pass. It comes after the loop
  // because a publish that succeeds changes the repository the loop compares.
  EXPECT_EQ(deploy("publish " + shell_quote(dir_) + " --package " + shell_quote(package)), "");
}

}  // namespace
