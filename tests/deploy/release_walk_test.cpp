// A release engineer's walk with the build's own bootstrap, which has compiled in the documents
// of the deployment the build was made with: a root assembled from that deployment's seed
// uninstalls; once the deployment is published and seeded again, assemble refuses the same
// bootstrap, whose uninstaller would prove the new seed against the inventory it has compiled in
// and remove nothing. The deployment is copied first and never changed.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kq/platform/temp_dir.h"
#include "tests/cli/program_run.h"

namespace {

namespace fs = std::filesystem;
using kq::testing::run_program;

const std::string kTool = KQ_DEPLOY_TOOL;
const std::string kBootstrap = KQ_BOOTSTRAP_PROGRAM;
const fs::path kDeployment = KQ_BOOTSTRAP_DEPLOYMENT;

std::set<std::string> entries_below(const fs::path& dir) {
  std::set<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    entries.insert(fs::relative(entry.path(), dir).generic_string());
  }
  return entries;
}

TEST(ReleaseWalk, AssembleRefusesABootstrapBuiltBeforeTheLastSeed) {
  kq::platform::testing::TempDir tmp;
  ASSERT_FALSE(tmp.path().empty());
  const fs::path dir = tmp.path() / "deployment";
  fs::create_directories(dir);
  for (const char* name : {"keys", "channel.json", "repository", "seed", "inventory.json"}) {
    fs::copy(kDeployment / name, dir / name, fs::copy_options::recursive);
  }
  const auto deploy = [&](const std::vector<std::string>& args) { return run_program(kTool, args, tmp.path()); };

  // The bootstrap was built after the deployment's last seed: its root uninstalls.
  const fs::path root = tmp.path() / "root";
  const auto assembled = deploy({"assemble", dir.string(), "--bootstrap", kBootstrap, root.string()});
  ASSERT_EQ(assembled.status, 0) << assembled.err;
  const fs::path uninstaller = root / "uninstall.exe";

  // An uninstall killed once it has begun to remove the seed's files (seed/client.vqa goes
  // first) is not resumed: the next one misses that file and says what the system says.
  fs::remove(root / "seed/client.vqa");
  auto interrupted = run_program(uninstaller, {"--uninstall"}, root);
  EXPECT_EQ(interrupted.status, 1);
  EXPECT_EQ(interrupted.err, "bootstrap_refused: No such file or directory (os error 2)\n");
  fs::copy_file(dir / "seed/client.vqa", root / "seed/client.vqa");

  auto uninstalled = run_program(uninstaller, {"--uninstall"}, root);
  EXPECT_EQ(uninstalled.status, 0) << uninstalled.err;
  EXPECT_EQ(entries_below(root), (std::set<std::string>{"uninstall.exe", "velquor-bootstrap.exe"}));

  // Published and seeded again, the deployment's inventory names the new metadata, and the
  // bootstrap built before is refused before anything is written.
  const fs::path package = kDeployment / "seed/client.vqa";
  ASSERT_EQ(deploy({"publish", dir.string(), "--package", package.string()}).status, 0);
  ASSERT_EQ(deploy({"seed", dir.string(), "--package", package.string()}).status, 0);
  const fs::path stale = tmp.path() / "stale-root";
  const auto refused = deploy({"assemble", dir.string(), "--bootstrap", kBootstrap, stale.string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "velquor-deploy assemble: " + kBootstrap +
                             ": built against another seed's inventory, not this inventory.json (build it "
                             "again after seed)\n");
  EXPECT_EQ(refused.out, "");
  EXPECT_FALSE(fs::exists(stale));

  // What the refusal spares: that bootstrap beside the new seed uninstalls nothing.
  fs::copy(dir / "seed", root / "seed", fs::copy_options::recursive);
  const auto before = entries_below(root);
  auto stuck = run_program(uninstaller, {"--uninstall"}, root);
  EXPECT_EQ(stuck.status, 1);
  EXPECT_EQ(stuck.err, "bootstrap_refused: No such file or directory (os error 2)\n");
  EXPECT_EQ(entries_below(root), before);
}

}  // namespace
