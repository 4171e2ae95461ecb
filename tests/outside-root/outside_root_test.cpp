// A first run of the bootstrap while another process of the root's user changes the tree under
// it: the stage's content/ or releases/ exchanged (renameat2 RENAME_EXCHANGE) with a link to a
// directory outside the root, or the seed package written in place while it is extracted. The
// run makes, creates and moves nothing outside the root and is refused with the text of the test
// that meets the change; once the tree is put back, the root's own bootstrap installs the
// release and its uninstaller removes the installation, each run as a program of its own.
//
// Each change happens at a chosen moment: through the platform layer's fault seam, the test
// looks at the tree just before every system call of the run and acts when the moment has come.
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "kq/platform/every_call_test_support.h"
#include "kq/release/flow/flow_test_support.h"
#include "kq/release/flow/release_runtime.h"
#include "kq/release/records/install_frame.h"

namespace kq::release::flow {
namespace {

using namespace testing;
using platform::Op;
using platform::testing::BeforeEveryCall;
using platform::testing::exchange_entries;

bool is_real_directory(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

bool is_link(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::symlink;
}

bool holds_nothing(const fs::path& dir) {
  std::error_code ec;
  return fs::is_empty(dir, ec) || ec;
}

// Every entry below `dir`, relative to it, links not followed.
std::set<std::string> entries_below(const fs::path& dir) {
  std::set<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    found.insert(it->path().lexically_relative(dir).string());
  }
  return found;
}

// Flips one byte of the file at `path` in place: the same inode, the same length.
bool flip_byte(const fs::path& path, off_t offset) {
  const platform::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  unsigned char byte = 0;
  if (!fd || ::pread(fd.get(), &byte, 1, offset) != 1) return false;
  byte ^= 0x20;
  return ::pwrite(fd.get(), &byte, 1, offset) == 1;
}

class OutsideRoot : public SeededRoot {
 protected:
  static void SetUpTestSuite() {
    SeededRoot::SetUpTestSuite();
    if (::testing::Test::HasFatalFailure()) return;
    // The root's bootstrap and uninstaller are the flow driver, which reads the documents of
    // this deployment; without its debug information the copies are much smaller.
    driver_ = new fs::path(shared_->path() / "driver");
    const auto [output, status] = run_command("strip -o " + shell_quote(*driver_) + " " +
                                              shell_quote(KQ_FLOW_DRIVER) + " 2>&1");
    ASSERT_EQ(status, 0) << output;
  }
  static void TearDownTestSuite() {
    delete driver_;
    SeededRoot::TearDownTestSuite();
  }

  void SetUp() override {
    SeededRoot::SetUp();
    lay_out();
    fs::copy_file(deployment() / "channel.json", drive_ / "channel.json");
    fs::copy_file(deployment() / "repository/1.root.json", drive_ / "root.json");
    write_test_file(drive_ / "launcher-resolve", std::string(KQ_UPDATE_HELPER) + "\n");
  }

  // The root's programs beside its seed, an empty outside directory, and the link to it that the
  // exchanges put in place of a directory: inside the root, so that what it is exchanged with
  // stays inside the root too.
  void lay_out() {
    for (const char* name : {"velquor-bootstrap.exe", "uninstall.exe"}) {
      fs::copy_file(*driver_, root() / name);
      fs::permissions(root() / name, fs::perms::owner_all);
    }
    fs::create_directories(outside_);
    fs::create_directory_symlink(outside_, lure());
  }

  // Another fresh root with its seed, laid out as SetUp lays out the first, and its own
  // outside directory.
  void next_root(const std::string& name) {
    root_ = tmp_.path() / name;
    outside_ = tmp_.path() / (name + "-outside");
    fs::create_directories(root_);
    fs::copy(deployment() / "seed", root_ / "seed", fs::copy_options::recursive);
    lay_out();
  }

  fs::path lure() const { return root() / "lure"; }

  // The stage the run is extracting into, once there is one.
  std::optional<fs::path> stage() const {
    std::error_code ec;
    for (auto it = fs::directory_iterator(root() / "state/staging", ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
      return it->path();
    }
    return std::nullopt;
  }

  // The in-process first run, with `before` looking at the tree before each of its system calls.
  Status first_run(const std::function<void(Op)>& before) {
    const BeforeEveryCall hook(before);
    return install_seed(root(), bootstrap(), channel());
  }

  // The exchange undone, wherever the link now is, and the link removed: the root as the run
  // would have left it without the other process.
  void put_back(const fs::path& exchanged) {
    if (is_link(exchanged)) {
      ASSERT_TRUE(exchange_entries(exchanged, lure()));
    }
    ASSERT_TRUE(is_link(lure()));
    fs::remove(lure());
  }

  // The root's own bootstrap installs the release and its launcher confirms readiness; the
  // launcher resolves its activation; then the root's uninstaller removes the installation.
  void expect_next_runs_work(const std::string& what) {
    steer("ready");
    const auto [ran, ran_status] =
        run_command("VELQUOR_RELEASE_DRIVE=" + shell_quote(drive_) + " " +
                    shell_quote(root() / "velquor-bootstrap.exe") + " " +
                    shell_quote(deployment()) + " </dev/null 2>&1");
    ASSERT_EQ(ran_status, 0) << what << ": the next run: " << ran;
    ASSERT_FALSE(launchers().empty()) << what;
    const fs::path report = drive_ / ("resolved-" + std::to_string(launchers().back()));
    ASSERT_TRUE(runtime::testing::eventually(
        [&] { return read_test_file(report).value_or("").starts_with("resolved"); }))
        << what << ": " << read_test_file(report).value_or("(no report)");
    end_launchers();
    const auto [removed, removed_status] =
        run_command(shell_quote(root() / "uninstall.exe") + " " + shell_quote(deployment()) +
                    " --uninstall </dev/null 2>&1");
    ASSERT_EQ(removed_status, 0) << what << ": the uninstaller: " << removed;
    EXPECT_EQ(entries_below(root()),
              (std::set<std::string>{"uninstall.exe", "velquor-bootstrap.exe"}))
        << what;
  }

  static fs::path* driver_;
  fs::path outside_ = tmp_.path() / "outside";
};

fs::path* OutsideRoot::driver_ = nullptr;

// content/ exchanged with the link once its first file has been written, while the directories
// and files below it are still to be made.
TEST_F(OutsideRoot, ContentExchangedDuringExtractionMakesNothingOutside) {
  bool exchanged = false;
  std::optional<fs::path> content;
  const Status ran = first_run([&](Op) {
    if (exchanged) return;
    if (!content) {
      const auto found = stage();
      if (!found) return;
      content = *found / "content";
    }
    if (!is_real_directory(*content) || holds_nothing(*content)) return;
    exchanged = exchange_entries(*content, lure());
  });
  ASSERT_TRUE(exchanged);
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().text(), "trust publication: publication alias");
  EXPECT_EQ(entries_below(outside_), std::set<std::string>{});
  put_back(*content);
  expect_next_runs_work("content exchanged once");
}

// content/ exchanged back and forth at every open from the first, second or third after it was
// made, over an outside tree that holds the same directories, so that a file named through the
// link would find its directory there.
TEST_F(OutsideRoot, ContentExchangedBackAndForthCreatesNothingOutside) {
  for (unsigned from = 1; from <= 3 && !HasFatalFailure(); ++from) {
    const std::string what = "exchanged at every open from the " + std::to_string(from) + ". on";
    if (from > 1) next_root("root-" + std::to_string(from));
    fs::create_directories(outside_ / "models");
    unsigned opens = 0, exchanges = 0;
    std::optional<fs::path> content;
    const Status ran = first_run([&](Op op) {
      if (!content) {
        const auto found = stage();
        if (!found || !is_real_directory(*found / "content")) return;
        content = *found / "content";
      }
      if (op != Op::open || ++opens < from) return;
      if (exchange_entries(*content, lure())) ++exchanges;
    });
    EXPECT_GE(exchanges, 1u) << what;
    ASSERT_FALSE(ran) << what;
    // Which test meets the link depends on the schedule: a path test of the extraction or the
    // inventory, or the inventory's listing, which never opens a directory through a link.
    const std::set<std::string> path_texts = {"trust publication: publication alias",
                                              "ordinary package path required",
                                              "Not a directory (os error 20)"};
    EXPECT_TRUE(path_texts.contains(ran.error().text())) << what << ": " << ran.error().text();
    EXPECT_EQ(entries_below(outside_), std::set<std::string>{"models"}) << what;
    put_back(*content);
    expect_next_runs_work(what);
  }
}

// releases/ exchanged with the link right before the stage is renamed into it: after the
// rename's path tests, as soon as the move's intent is recorded.
TEST_F(OutsideRoot, ReleasesExchangedBeforeTheMoveMovesNothingOutside) {
  const fs::path releases = root() / "releases";
  bool exchanged = false;
  const Status ran = first_run([&](Op op) {
    if (exchanged || op != Op::rename) return;
    const auto frame = read_test_file(root() / "state/install.bin");
    if (!frame) return;
    const auto selection = decode_install_frame(as_bytes(*frame));
    if (!selection || !selection->work || selection->work->phase != WorkPhase::moving) return;
    exchanged = exchange_entries(releases, lure());
  });
  ASSERT_TRUE(exchanged);
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().text(), "trust publication: publication alias");
  EXPECT_EQ(entries_below(outside_), std::set<std::string>{});
  put_back(releases);
  expect_next_runs_work("releases exchanged at the move");
}

// The seed package written in place once the first file of the stage has been created: a byte
// of the last file's bytes changed, so that file fails its digest. The run is refused; with the
// genuine seed back, the next run clears the stage it left and installs the release.
TEST_F(OutsideRoot, ASeedWrittenInPlaceDuringExtractionIsRefusedAndRecovered) {
  fs::remove(lure());
  const fs::path seed = root() / "seed/client.vqa";
  const off_t offset = static_cast<off_t>(fs::file_size(seed)) - 10;
  bool written = false;
  const Status ran = first_run([&](Op) {
    if (written) return;
    const auto found = stage();
    if (!found || holds_nothing(*found)) return;
    written = flip_byte(seed, offset);
  });
  ASSERT_TRUE(written);
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().text(), "extracted file identity");
  ASSERT_TRUE(flip_byte(seed, offset));
  expect_next_runs_work("seed written in place");
}

}  // namespace
}  // namespace kq::release::flow
