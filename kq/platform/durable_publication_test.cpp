#include "kq/platform/durable_publication.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "kq/base/decode.h"
#include "kq/base/error_text.h"
#include "kq/platform/fault.h"
#include "kq/platform/temp_dir.h"

namespace kq::platform {
namespace {

namespace fs = std::filesystem;
using testing::ScopedFault;
using testing::TempDir;
using testing::read_test_file;
using testing::write_test_file;

std::string publication_text(const Status& s) {
  return s ? std::string("ok") : trust_publication_error(s.error());
}

template <class T>
std::string publication_text(const Result<T>& r) {
  return r ? std::string("ok") : trust_publication_error(r.error());
}

const std::string kWouldBlock = "trust publication: " + io_error_text(EAGAIN);

// state/install.bin holding "old", with its lease taken and the file open in the slot.
class HeldFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    fs::create_directory(dir_ / "state");
    write_test_file(selected_, "old");
    auto target = check_owner_lease(selected_, /*create=*/false);
    ASSERT_TRUE(target) << target.error().text();
    target_ = std::move(*target);
    auto fd = check_selected_not_hardlink(target_, /*create_new=*/false);
    ASSERT_TRUE(fd) << fd.error().text();
    slot_ = std::move(*fd);
  }

  Status publish(std::string_view text, std::uint64_t bound = 64, bool keep = true) {
    return publish_state_file(target_, slot_, as_bytes(text), bound, keep);
  }

  fs::path sibling(std::string_view ext) const { return sibling_path(selected_, ext); }

  void expect_no_transients() const {
    EXPECT_FALSE(fs::exists(sibling(kReplacementExtension)));
    EXPECT_FALSE(fs::exists(sibling(kPreviousPendingExtension)));
  }

  TempDir dir_;
  fs::path selected_ = dir_ / "state/install.bin";
  PublicationTarget target_;
  UniqueFd slot_;
};

TEST(SiblingPath, ReplacesOrAppendsTheExtension) {
  struct Case {
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"state/install.bin", "state/install.owner"},
      {"state/trust/trust.bin", "state/trust/trust.owner"},
      {"state/instance", "state/instance.owner"},
      {"/r/a.b.c", "/r/a.b.owner"},
  };
  for (const Case& c : cases) EXPECT_EQ(sibling_path(c.path, "owner"), fs::path(c.expected));
}

TEST_F(HeldFile, PublishesUpToTheBoundAndRefusesEmptyOrLongerData) {
  struct Case {
    std::string data;
    const char* expected;
  };
  const Case cases[] = {
      {"", "trust publication: publication bound"},
      {std::string(9, 'x'), "trust publication: publication bound"},
      {std::string(8, 'y'), "ok"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(publication_text(publish(c.data, /*bound=*/8)), c.expected) << c.data.size();
  }
  EXPECT_EQ(read_test_file(selected_), std::string(8, 'y'));
  expect_no_transients();
  EXPECT_TRUE(slot_.valid());
}

TEST_F(HeldFile, RefusedBoundTouchesNoFile) {
  const Status s = publish(std::string(65, 'x'));
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().kind(), ErrorKind::decode);
  EXPECT_EQ(s.error().debug(), "Decode(\"publication bound\")");
  EXPECT_EQ(read_test_file(selected_), "old");
  EXPECT_FALSE(fs::exists(sibling(kPreviousExtension)));
  expect_no_transients();
}

TEST_F(HeldFile, KeepPredecessorCopiesTheOldContentToPrevious) {
  ASSERT_TRUE(publish("first"));
  EXPECT_EQ(read_test_file(selected_), "first");
  EXPECT_EQ(read_test_file(sibling(kPreviousExtension)), "old");
  ASSERT_TRUE(publish("second"));
  EXPECT_EQ(read_test_file(selected_), "second");
  EXPECT_EQ(read_test_file(sibling(kPreviousExtension)), "first");
  expect_no_transients();
}

TEST_F(HeldFile, WithoutKeepPredecessorALeftoverPreviousSurvives) {
  write_test_file(sibling(kPreviousExtension), "ancient");
  ASSERT_TRUE(publish("new", 64, /*keep=*/false));
  EXPECT_EQ(read_test_file(selected_), "new");
  EXPECT_EQ(read_test_file(sibling(kPreviousExtension)), "ancient");
  // A publication that keeps the predecessor replaces it.
  ASSERT_TRUE(publish("newer", 64, /*keep=*/true));
  EXPECT_EQ(read_test_file(sibling(kPreviousExtension)), "new");
}

TEST_F(HeldFile, KeepPredecessorWithAnEmptySlotFailsAndTheNextPublicationSweeps) {
  slot_.reset();
  EXPECT_EQ(publication_text(publish("new")), "trust publication: publication data unavailable");
  EXPECT_EQ(read_test_file(selected_), "old");
  EXPECT_EQ(read_test_file(sibling(kReplacementExtension)), "new");
  ASSERT_TRUE(publish("newer", 64, /*keep=*/false));
  EXPECT_EQ(read_test_file(selected_), "newer");
  expect_no_transients();
}

TEST_F(HeldFile, ACurrentFileLongerThanTheBoundIsNotKeptAsPredecessor) {
  // "old" has three bytes; new data of two fits a bound of two, the current content does not.
  EXPECT_EQ(publication_text(publish("ab", /*bound=*/2)), "trust publication: predecessor bound");
  EXPECT_EQ(read_test_file(selected_), "old");
  EXPECT_FALSE(fs::exists(sibling(kPreviousExtension)));
  EXPECT_FALSE(fs::exists(sibling(kPreviousPendingExtension)));
  EXPECT_TRUE(slot_.valid());
  // Without a predecessor the same data goes through, sweeping the replacement left behind.
  ASSERT_TRUE(publish("ab", /*bound=*/2, /*keep=*/false));
  EXPECT_EQ(read_test_file(selected_), "ab");
  expect_no_transients();
}

TEST_F(HeldFile, OrphansWithinTheBoundAreSweptLongerOnesStopThePublication) {
  for (std::string_view ext : {kReplacementExtension, kPreviousPendingExtension}) {
    write_test_file(sibling(ext), std::string(64, 'o'));
    ASSERT_TRUE(publish("swept")) << ext;
    expect_no_transients();

    write_test_file(sibling(ext), std::string(65, 'o'));
    EXPECT_EQ(publication_text(publish("blocked")), "trust publication: orphan bound") << ext;
    EXPECT_EQ(read_test_file(selected_), "swept");
    EXPECT_EQ(read_test_file(sibling(ext)), std::string(65, 'o'));
    EXPECT_TRUE(slot_.valid());
    fs::remove(sibling(ext));
  }
}

TEST_F(HeldFile, ASelectedFileWithASecondHardLinkIsRefused) {
  // A link to the old file does not follow the content: the replacement has one link.
  fs::create_hard_link(selected_, dir_ / "state/extra-link");
  ASSERT_TRUE(publish("new"));
  EXPECT_EQ(read_test_file(dir_ / "state/extra-link"), "old");

  fs::create_hard_link(selected_, dir_ / "state/second-link");
  slot_.reset();
  EXPECT_EQ(publication_text(check_selected_not_hardlink(target_, false)),
            "trust publication: selected file hardlink");
}

TEST(DurablePublication, LeaseRules) {
  TempDir dir;
  fs::create_directory(dir / "state");
  const fs::path selected = dir / "state/install.bin";
  struct Case {
    const char* name;
    std::function<void()> prepare;
    bool create;
    const char* expected;
  };
  const Case cases[] = {
      {"missing selected file", [] {}, false,
       "trust publication: established selected file missing"},
      {"missing file, create flag", [] {}, true, "ok"},
      {"directory in its place", [&] { fs::create_directory(selected); }, false,
       "trust publication: established selected file missing"},
      {"non-empty owner", [&] {
         write_test_file(selected, "x");
         write_test_file(dir / "state/install.owner", "!");
       }, false, "trust publication: logical lease shape"},
      {"symlinked selected file", [&] {
         write_test_file(dir / "state/real.bin", "x");
         fs::create_symlink("real.bin", selected);
       }, false, "trust publication: publication alias"},
      {"symlinked owner file", [&] {
         write_test_file(selected, "x");
         write_test_file(dir / "state/elsewhere", "");
         fs::create_symlink("elsewhere", dir / "state/install.owner");
       }, false, "trust publication: publication alias"},
  };
  for (const Case& c : cases) {
    std::error_code ignored;
    fs::remove_all(selected, ignored);
    fs::remove(dir / "state/install.owner", ignored);
    c.prepare();
    EXPECT_EQ(publication_text(check_owner_lease(selected, c.create)), c.expected) << c.name;
  }
}

TEST(DurablePublication, SymlinkedAncestorFailsEveryPathTest) {
  TempDir dir;
  fs::create_directory(dir / "real");
  fs::create_directory(dir / "real/state");
  write_test_file(dir / "real/state/install.bin", "x");
  fs::create_directory_symlink("real", dir / "root");
  const fs::path selected = dir / "root/state/install.bin";
  EXPECT_EQ(publication_text(check_publication_path(selected)),
            "trust publication: publication alias");
  EXPECT_EQ(publication_text(check_publication_path(dir / "root/state/absent/deeper")),
            "trust publication: publication alias");
  EXPECT_EQ(publication_text(check_owner_lease(selected, false)),
            "trust publication: publication alias");
  EXPECT_FALSE(fs::exists(dir / "real/state/install.owner"));
  // Missing entries are skipped, a plain tree passes.
  EXPECT_TRUE(check_publication_path(dir / "real/state/not/yet/made"));
}

// Runs `body` in a forked child and returns what it wrote to the pipe. The child is bounded by
// an alarm, so a call that blocks instead of failing ends the child and the test sees no text.
std::string in_child(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::alarm(5);
    const std::string text = body();
    (void)!::write(fds[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return out;
}

TEST_F(HeldFile, AHeldLeaseRefusesASecondHolderAtOnceInThisProcessAndInAChild) {
  EXPECT_EQ(publication_text(check_owner_lease(selected_, false)), kWouldBlock);
  EXPECT_EQ(in_child([&] { return publication_text(check_owner_lease(selected_, false)); }),
            kWouldBlock);

  // The selected file itself is locked between publications, also against a holder that got
  // past the lease some other way.
  const PublicationTarget intruder{selected_, UniqueFd()};
  EXPECT_EQ(publication_text(check_selected_not_hardlink(intruder, false)), kWouldBlock);
  ASSERT_TRUE(publish("new"));
  EXPECT_EQ(in_child([&] { return publication_text(check_selected_not_hardlink(intruder, false)); }),
            kWouldBlock);

  // Dropping the target releases the lease.
  target_ = PublicationTarget{};
  EXPECT_EQ(publication_text(check_owner_lease(selected_, false)), "ok");
}

TEST(DurablePublication, CreationMakesANewEmptyFileThenPublishesWithoutPredecessor) {
  TempDir dir;
  const fs::path selected = dir / "trust.bin";
  auto target = check_owner_lease(selected, /*create=*/true);
  ASSERT_TRUE(target);
  auto slot = check_selected_not_hardlink(*target, /*create_new=*/true);
  ASSERT_TRUE(slot) << slot.error().text();
  EXPECT_EQ(read_test_file(selected), "");
  ASSERT_TRUE(publish_state_file(*target, *slot, as_bytes("log"), 33554483, false));
  EXPECT_EQ(read_test_file(selected), "log");
  EXPECT_FALSE(fs::exists(dir / "trust.previous"));
  // Creating again over an existing name fails.
  slot->reset();
  EXPECT_EQ(publication_text(check_selected_not_hardlink(*target, true)),
            "trust publication: " + io_error_text(EEXIST));
}

TEST(DurablePublication, ReplaceAcrossDirectoriesIsRefused) {
  TempDir dir;
  fs::create_directory(dir / "a");
  write_test_file(dir / "a/x.replacement", "x");
  EXPECT_EQ(publication_text(replace_same_directory(dir / "a/x.replacement", dir / "x.bin")),
            "trust publication: same directory publication required");
  EXPECT_TRUE(fs::exists(dir / "a/x.replacement"));
  EXPECT_TRUE(replace_same_directory(dir / "a/x.replacement", dir / "a/x.bin"));
  EXPECT_EQ(read_test_file(dir / "a/x.bin"), "x");
}

TEST(DurablePublication, TemporaryFileRules) {
  TempDir dir;
  const fs::path temp = dir / "t.replacement";
  EXPECT_EQ(publication_text(write_temporary_readback(temp, as_bytes("abcd"), 3)),
            "trust publication: temporary bound");
  // A failed temporary file stays; a new one is never written over it.
  EXPECT_EQ(publication_text(write_temporary_readback(temp, as_bytes("abcd"), 9)),
            "trust publication: " + io_error_text(EEXIST));
  fs::remove(temp);
  EXPECT_TRUE(write_temporary_readback(temp, as_bytes("abcd"), 4));
  EXPECT_EQ(read_test_file(temp), "abcd");
}

TEST(TrustPublicationError, PrefixesAndCutsToTheWholeLimit) {
  EXPECT_EQ(trust_publication_error(decode_error("publication alias")),
            "trust publication: publication alias");
  const std::string long_text(400, 'e');
  const std::string text = trust_publication_error(Error(long_text));
  EXPECT_EQ(text.size(), 384u);
  EXPECT_EQ(text, "trust publication: " + std::string(365, 'e'));
  // Characters, not bytes: a text of two-byte characters keeps 365 of them.
  std::string wide;
  for (int i = 0; i < 400; ++i) wide += "\xC3\xA9";
  EXPECT_EQ(trust_publication_error(Error(wide)).size(), 19u + 365u * 2u);
}

// Makes the n-th call of each kind the publication uses fail, for every n the publication
// reaches. After each failure the selected file is whole (the old bytes, or the new ones once
// the replacement has been renamed into place), the text is the system's, and the next
// publication succeeds and leaves no transient sibling.
TEST(DurablePublication, EveryInjectedFailureLeavesAWholeFileAndTheNextPublicationSucceeds) {
  const Op ops[] = {Op::open, Op::read, Op::write, Op::sync, Op::stat,
                    Op::lock, Op::rename, Op::unlink};
  const std::string injected = "trust publication: " + io_error_text(EIO);
  for (const Op op : ops) {
    for (unsigned n = 1;; ++n) {
      TempDir dir;
      const fs::path selected = dir / "install.bin";
      write_test_file(selected, "old-content");
      write_test_file(dir / "install.previous", "older");
      write_test_file(dir / "install.replacement", "orphan");
      auto target = check_owner_lease(selected, false);
      ASSERT_TRUE(target);
      auto slot = check_selected_not_hardlink(*target, false);
      ASSERT_TRUE(slot);

      Status s;
      unsigned reached = 0;
      {
        ScopedFault fault(op, n, EIO);
        s = publish_state_file(*target, *slot, as_bytes("new-content!"), 64, true);
        reached = testing::calls(op);
      }
      if (n == 1) {
        EXPECT_GT(reached, 0u) << "publication never calls op " << static_cast<int>(op);
      }
      const auto content = read_test_file(selected);
      ASSERT_TRUE(content == "old-content" || content == "new-content!")
          << static_cast<int>(op) << " " << n;
      if (s) {
        // Only a stat that tests for presence may fail without failing the publication.
        EXPECT_TRUE(n > reached || op == Op::stat) << static_cast<int>(op) << " " << n;
        EXPECT_EQ(content, "new-content!");
      } else {
        // A failing presence test counts as absence, so a leftover name then meets the
        // create-new open of the temporary file.
        const std::string text = trust_publication_error(s.error());
        EXPECT_TRUE(text == injected ||
                    (op == Op::stat && text == "trust publication: " + io_error_text(EEXIST)))
            << static_cast<int>(op) << " " << n << " " << text;
        if (slot->valid()) {
          EXPECT_EQ(content, "old-content");
        }
        // The old content is never lost: it is in place, or kept as the predecessor.
        if (content == "new-content!") {
          EXPECT_EQ(read_test_file(dir / "install.previous"), "old-content");
        }
        if (!slot->valid()) {
          auto reopened = check_selected_not_hardlink(*target, false);
          ASSERT_TRUE(reopened) << reopened.error().text();
          *slot = std::move(*reopened);
        }
        ASSERT_TRUE(publish_state_file(*target, *slot, as_bytes("after"), 64, true))
            << static_cast<int>(op) << " " << n;
        EXPECT_EQ(read_test_file(selected), "after");
        EXPECT_FALSE(fs::exists(dir / "install.replacement"));
        EXPECT_FALSE(fs::exists(dir / "install.previous-pending"));
      }
      if (n > reached) break;
    }
  }
}

}  // namespace
}  // namespace kq::platform
