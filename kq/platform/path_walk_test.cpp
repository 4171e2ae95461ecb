#include "kq/platform/path_walk.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "kq/base/error_text.h"
#include "kq/base/sha256.h"
#include "kq/platform/directory_ops.h"
#include "kq/platform/durable_publication.h"
#include "kq/platform/fault.h"
#include "kq/platform/ordinary_file.h"
#include "kq/platform/public_file.h"
#include "kq/platform/temp_dir.h"

namespace kq::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::read_test_file;
using testing::text_of;
using testing::write_test_file;

// What hold_path says of a path, in one line: the finding, where it was met (relative to
// `root` unless that is empty), and what is held.
std::string walk_text(const fs::path& path, const fs::path& root) {
  const HeldPath held = hold_path(path);
  std::string text;
  switch (held.walk.finding) {
    case WalkFinding::clean: text = "clean"; break;
    case WalkFinding::alias:
      return "alias at " +
             (root.empty() ? held.walk.at : held.walk.at.lexically_relative(root)).string();
    case WalkFinding::unreadable: return "unreadable " + std::to_string(held.walk.error);
  }
  if (!held.parent) return text + ", missing " + std::to_string(held.missing_error);
  text += ", name " + held.name;
  if (!held.entry) return text + ", entry missing " + std::to_string(held.missing_error);
  switch (held.entry->kind) {
    case FileKind::regular: return text + ", file";
    case FileKind::directory: return text + ", directory";
    case FileKind::symlink: return text + ", link";
    case FileKind::other: return text + ", other";
  }
  return text;
}

TEST(HoldPath, FindingsAndWhatIsHeld) {
  TempDir dir;
  fs::create_directories(dir / "d/sub");
  write_test_file(dir / "d/file", "x");
  fs::create_directory_symlink("d", dir / "d-link");
  fs::create_symlink("d/file", dir / "file-link");
  fs::create_symlink("absent", dir / "dangling");
  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {"d/file", "clean, name file, file"},
      {"d//sub/", "clean, name sub, directory"},
      // A trailing "/" is dropped: the walk tests for aliases, it does not ask for a directory.
      {"d/file/", "clean, name file, file"},
      {"d/./sub/../file", "clean, name file, file"},
      {"d/absent", "clean, name absent, entry missing 2"},
      {"d/absent/deeper", "clean, missing 2"},
      {"d/file/deeper", "clean, missing 20"},
      // Links that lead somewhere are aliases wherever they are met, also above a missing entry.
      {"d-link/file", "alias at d-link"},
      {"d-link/absent/deeper", "alias at d-link"},
      {"file-link", "alias at file-link"},
      // A dangling link leads nowhere: nothing exists below it, and as the last entry it is
      // left for the caller to see as a link.
      {"dangling", "clean, name dangling, link"},
      {"dangling/deeper", "clean, missing 2"},
      // ".." takes away the component before it in the text: nothing below d/file is looked up.
      {"d/file/../sub", "clean, name sub, directory"},
      {"d/absent/../file", "clean, name file, file"},
      {"d-link/../d/file", "clean, name file, file"},
      {"d/sub/../../d/sub/..", "clean, name d, directory"},
      // A name too long for the system cannot be looked up: it is missing, like an absent one.
      {"d/" + std::string(300, 'n'), "clean, name " + std::string(300, 'n') + ", entry missing 36"},
      {"d/" + std::string(300, 'n') + "/file", "clean, missing 36"},
  };
  for (const Case& c : cases) EXPECT_EQ(walk_text(dir / c.path, dir.path()), c.expected) << c.path;
  // Walked from a held directory, the same findings.
  const auto held = hold_directory(dir.path());
  ASSERT_TRUE(held);
  for (const Case& c : cases) {
    const HeldPath beneath = hold_path_beneath(*held, c.path);
    const HeldPath whole = hold_path(dir / c.path);
    EXPECT_EQ(beneath.walk.finding, whole.walk.finding) << c.path;
    EXPECT_EQ(beneath.walk.at, whole.walk.at) << c.path;
    EXPECT_EQ(beneath.name, whole.name) << c.path;
    EXPECT_EQ(beneath.missing_error, whole.missing_error) << c.path;
    EXPECT_EQ(beneath.entry.has_value(), whole.entry.has_value()) << c.path;
  }
  EXPECT_EQ(walk_text("/", "/"), "clean, name ., directory");
  EXPECT_EQ(walk_text("/..", "/"), "clean, name ., directory");
  // A NUL byte would end the text for the system: the path names nothing that can be examined.
  EXPECT_EQ(walk_text(dir / std::string("d/file\0/../../x", 15), dir.path()), "unreadable 22");
  EXPECT_EQ(walk_text(std::string("/\0", 2), "/"), "unreadable 22");
  EXPECT_EQ(walk_text("", "/"), "clean, missing 0");
  // A relative path is walked from the current directory, ".." included.
  const fs::path here = fs::current_path();
  EXPECT_EQ(walk_text((dir / "d/file").lexically_relative(here), dir.path()),
            "clean, name file, file");
  EXPECT_EQ(walk_text((dir / "d-link/file").lexically_relative(here), ""),
            "alias at " + (dir / "d-link").lexically_relative(here).string());
}

TEST(HoldPath, StepsRelativeToAHeldDirectoryTakeOneEntryName) {
  TempDir dir;
  fs::create_directory(dir / "d");
  write_test_file(dir / "d/f", "x");
  const HeldPath held = hold_path(dir / "d/f");
  ASSERT_TRUE(held.parent);
  const int d = held.parent.get();
  const std::string invalid = io_error_text(EINVAL);
  EXPECT_EQ(text_of(open_file_at(d, "../d/f", {})), invalid);
  EXPECT_EQ(text_of(open_file_at(d, "", {})), invalid);
  EXPECT_EQ(text_of(path_info_at(d, "sub/f", false)), invalid);
  EXPECT_EQ(text_of(make_directory_at(d, "a/b")), invalid);
  EXPECT_EQ(text_of(rename_replace_at(d, "f", d, "../g")), invalid);
  EXPECT_FALSE(fs::exists(dir / "g"));
  // The held directory is the one that was resolved, whatever its name is now.
  fs::rename(dir / "d", dir / "moved");
  ASSERT_TRUE(make_directory_at(d, "sub"));
  ASSERT_TRUE(rename_no_replace_at(d, "f", d, "g"));
  EXPECT_EQ(text_of(rename_no_replace_at(d, "g", d, "sub")), io_error_text(EEXIST));
  ASSERT_TRUE(remove_file_at(d, "g"));
  ASSERT_TRUE(remove_directory_at(d, "sub"));
  EXPECT_TRUE(fs::is_empty(dir / "moved"));
  EXPECT_TRUE(sync_directory_at(d));
}

// A root holding the directory `a` (the installation) and the link `swap` to `outside`, a
// directory of the same shape with other bytes. Exchanging `a` and `swap` turns the
// installation's ancestor into a link to the outside and back.
class SwappedAncestor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    for (const char* top : {"a", "outside"}) {
      fs::create_directories(dir_ / top / "seed");
      fs::create_directories(dir_ / top / "state");
    }
    write_test_file(dir_ / "a/seed/file", kInside);
    write_test_file(dir_ / "a/state/install.bin", "inside-0");
    write_test_file(dir_ / "outside/seed/file", kOutside);
    write_test_file(dir_ / "outside/state/install.bin", "outside-state");
    write_test_file(dir_ / "outside/state/install.previous", "outside-previous");
    write_test_file(dir_ / "outside/state/install.replacement", "outside-orphan");
    write_test_file(dir_ / "outside/state/install.owner", "");
    fs::create_directory_symlink("outside", dir_ / "swap");
    outside_before_ = outside_snapshot();
  }

  // Exchanges `a` and `swap`; true when it went through.
  bool exchange() const {
    return ::renameat2(AT_FDCWD, (dir_ / "a").c_str(), AT_FDCWD, (dir_ / "swap").c_str(),
                       RENAME_EXCHANGE) == 0;
  }

  bool swapped() const { return fs::is_symlink(dir_ / "a"); }

  // What a write, a rename or an unlink in the outside directories would change: their entries'
  // modification times (to the nanosecond) and every file's bytes.
  std::string outside_snapshot() const {
    std::string out;
    for (const char* sub : {"outside", "outside/seed", "outside/state"}) {
      struct stat st {};
      ::stat((dir_ / sub).c_str(), &st);
      out += std::string(sub) + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
             std::to_string(st.st_mtim.tv_nsec) + ";";
    }
    for (const auto& entry : fs::recursive_directory_iterator(dir_ / "outside")) {
      if (entry.is_regular_file()) {
        out += entry.path().string() + "=" + read_test_file(entry.path()).value_or("?") + ";";
      }
    }
    return out;
  }

  static constexpr std::string_view kInside = "inside bytes";
  static constexpr std::string_view kOutside = "OUTSIDE BYTES";
  TempDir dir_;
  std::string outside_before_;
};

// A reader's answer in the terms the tests compare: the bytes, or "error".
std::string read_answer(const fs::path& path) {
  const Result<Bytes> r = read_public_file(path, 64);
  return r ? std::string(as_text(*r)) : std::string("error");
}

std::string hash_answer(const fs::path& path, std::size_t length) {
  const Result<Digest> d = hash_ordinary_file(path, length);
  if (!d) return "error";
  if (*d == sha256_digest(as_bytes(std::string("inside bytes")))) return "inside";
  return "other";
}

TEST_F(SwappedAncestor, ReadersAndThePublisherNeverReachTheOutsideWhileTheAncestorIsSwapped) {
  auto target = check_owner_lease(dir_ / "a/state/install.bin", /*create=*/false);
  ASSERT_TRUE(target) << target.error().text();
  auto opened = check_selected_not_hardlink(*target, /*create_new=*/false);
  ASSERT_TRUE(opened) << opened.error().text();
  UniqueFd slot = std::move(*opened);

  std::atomic<bool> stop{false};
  std::atomic<unsigned> attempts{0}, exchanges{0};
  std::thread swapper([&] {
    while (!stop.load()) {
      attempts.fetch_add(1);
      if (exchange()) exchanges.fetch_add(1);
    }
  });
  // The race starts once the swapper runs.
  while (exchanges.load() == 0 && attempts.load() < 1000) std::this_thread::yield();

  // Rounds of reads and a publication, counted rather than timed: at least kRounds, and more
  // while the race has not yet gone both ways, up to ten times as many.
  constexpr unsigned kRounds = 250;
  unsigned reads = 0, inside_reads = 0, publications = 0, published = 0;
  const auto raced_both_ways = [&] {
    return exchanges.load() > 100 && inside_reads > 0 && published > 0;
  };
  std::string outside_seen;
  while (publications < kRounds || (!raced_both_ways() && publications < 10 * kRounds)) {
    for (int i = 0; i < 20; ++i, ++reads) {
      const std::string r = read_answer(dir_ / "a/seed/file");
      const std::string h = hash_answer(dir_ / "a/seed/file", kInside.size());
      if (r == kInside) ++inside_reads;
      if (r != kInside && r != "error") outside_seen = "read: " + r;
      if (h != "inside" && h != "error") outside_seen = "hash: " + h;
    }
    ++publications;
    if (!slot) {
      auto reopened = check_selected_not_hardlink(*target, false);
      if (!reopened) continue;
      slot = std::move(*reopened);
    }
    const std::string content = "inside-" + std::to_string(publications);
    if (publish_state_file(*target, slot, as_bytes(content), 64, /*keep=*/true)) ++published;
  }
  stop = true;
  swapper.join();
  if (swapped()) {
    ASSERT_TRUE(exchange());
  }

  EXPECT_EQ(outside_seen, "");
  EXPECT_EQ(outside_snapshot(), outside_before_);
  // The race really ran both ways: links were met, and reads and publications also got through.
  EXPECT_GT(exchanges.load(), 100u);
  EXPECT_GT(inside_reads, 0u) << reads;
  EXPECT_GT(published, 0u) << publications;
  EXPECT_TRUE(read_test_file(dir_ / "a/state/install.bin").value_or("").starts_with("inside-"));
}

// The ancestor is swapped for the link at one exact moment: just before the `nth` open, the
// one that follows the path test. What was tested is what is used.
TEST_F(SwappedAncestor, ASwapBetweenTheTestAndTheOpenIsNotFollowed) {
  // Counts the opens of one clean call, so the swap can come just before the last of them.
  const auto opens_of = [](const std::function<void()>& call) {
    testing::disarm_all();
    testing::ScopedFault counting(Op::fork, 1u << 30, EIO);
    call();
    return testing::calls(Op::open);
  };
  const auto swap_before_last_open = [&](const std::function<void()>& call) {
    const unsigned opens = opens_of(call);
    testing::arm_action(Op::open, opens, [&] { ASSERT_TRUE(exchange()); });
    call();
    testing::disarm_all();
    const bool was_swapped = swapped();
    if (was_swapped) {
      EXPECT_TRUE(exchange());
    }
    return was_swapped;
  };

  std::string read;
  EXPECT_TRUE(swap_before_last_open([&] { read = read_answer(dir_ / "a/seed/file"); }));
  EXPECT_EQ(read, kInside);

  std::string hash;
  EXPECT_TRUE(
      swap_before_last_open([&] { hash = hash_answer(dir_ / "a/seed/file", kInside.size()); }));
  EXPECT_EQ(hash, "inside");

  auto target = check_owner_lease(dir_ / "a/state/install.bin", /*create=*/false);
  ASSERT_TRUE(target) << target.error().text();
  auto opened = check_selected_not_hardlink(*target, /*create_new=*/false);
  ASSERT_TRUE(opened) << opened.error().text();
  UniqueFd slot = std::move(*opened);
  // Every open of a publication in turn, so the swap meets each of its steps once. A swap
  // before the path test is refused by it; after it, the publication goes on in the directory
  // it tested.
  unsigned opens = 0;
  {
    testing::disarm_all();
    testing::ScopedFault counting(Op::fork, 1u << 30, EIO);
    ASSERT_TRUE(publish_state_file(*target, slot, as_bytes("inside-1"), 64, true));
    opens = testing::calls(Op::open);
  }
  ASSERT_GT(opens, 0u);
  for (unsigned n = 1; n <= opens; ++n) {
    if (!slot) {
      auto reopened = check_selected_not_hardlink(*target, false);
      ASSERT_TRUE(reopened) << reopened.error().text();
      slot = std::move(*reopened);
    }
    testing::arm_action(Op::open, n, [&] { ASSERT_TRUE(exchange()); });
    const std::string content = "inside-n" + std::to_string(n);
    const Status s = publish_state_file(*target, slot, as_bytes(content), 64, true);
    testing::disarm_all();
    ASSERT_TRUE(swapped()) << n;
    ASSERT_TRUE(exchange());
    const std::string now = read_test_file(dir_ / "a/state/install.bin").value_or("");
    if (s) {
      EXPECT_EQ(now, content) << n;
    } else {
      EXPECT_EQ(text_of(s), "publication alias") << n;
      EXPECT_TRUE(now.starts_with("inside-")) << n;
    }
  }
  EXPECT_EQ(outside_snapshot(), outside_before_);
}

// What the installation's entry test makes of a walk: whether the entry exists (a link as the
// last entry counts as itself), the publication text for a link on the way, or the text of the
// failure.
std::string entry_answer(const fs::path& path) {
  const HeldPath held = hold_path(path);
  switch (held.walk.finding) {
    case WalkFinding::clean:
      if (!held.entry && held.missing_error == ENAMETOOLONG) return io_error_text(ENAMETOOLONG);
      return held.entry ? "true" : "false";
    case WalkFinding::unreadable: return io_error_text(held.walk.error);
    case WalkFinding::alias: break;
  }
  return held.name.empty() ? "trust publication: publication alias" : "true";
}

bool one_of_the_three(const std::string& answer) {
  return answer == "true" || answer == "false" || answer == "trust publication: publication alias";
}

// The ancestor swapped for the link just before one call of the walk and back just before the
// next call of the other kind: an open that meets the link followed by a look that meets the
// directory again, and the reverse. Whichever step meets which, the answer is the entry's, or
// the link on the way, or its absence.
TEST_F(SwappedAncestor, AnAncestorSwappedBackBetweenTheOpenAndTheLookIsOpenedAgain) {
  const fs::path path = dir_ / "a/state/install.bin";
  for (const bool without_openat2 : {false, true}) {
    testing::resolve_without_openat2(without_openat2);
    for (const auto& [first, then] :
         {std::pair{Op::open, Op::stat}, std::pair{Op::stat, Op::open}}) {
      testing::disarm_all();
      testing::arm_action(first, 1u << 30, [] {});
      ASSERT_EQ(entry_answer(path), "true");
      const unsigned count = testing::calls(first);
      unsigned swapped_back = 0;
      for (unsigned nth = 1; nth <= count; ++nth) {
        testing::arm_action(first, nth, [&, then] {
          ASSERT_TRUE(exchange());
          testing::arm_action(then, 1, [&] {
            ASSERT_TRUE(exchange());
            ++swapped_back;
          });
        });
        const std::string answer = entry_answer(path);
        testing::disarm_all();
        EXPECT_TRUE(one_of_the_three(answer))
            << "swapped before call " << nth << " of " << (first == Op::open ? "open" : "stat")
            << (without_openat2 ? " (without openat2)" : "") << ": " << answer;
        if (swapped()) {
          ASSERT_TRUE(exchange());
        }
      }
      // An open met the link and the look after it the directory again, at least once (a look
      // is the last call of a walk, so no open follows it).
      if (first == Op::open) {
        EXPECT_GT(swapped_back, 0u) << (without_openat2 ? "without openat2" : "");
      }
    }
  }
  testing::resolve_without_openat2(false);
  EXPECT_EQ(outside_snapshot(), outside_before_);
}

// The same with the ancestor swapped for the link and back as fast as a thread can, for a
// bounded number of walks.
TEST_F(SwappedAncestor, EveryAnswerWhileTheAncestorIsSwappedIsOneOfTheThree) {
  const fs::path path = dir_ / "a/state/install.bin";
  for (const bool without_openat2 : {false, true}) {
    testing::resolve_without_openat2(without_openat2);
    std::atomic<bool> stop{false};
    std::atomic<unsigned> attempts{0}, exchanges{0};
    std::thread swapper([&] {
      while (!stop.load()) {
        attempts.fetch_add(1);
        if (exchange()) exchanges.fetch_add(1);
      }
    });
    // The walks start once the swapper runs.
    while (exchanges.load() == 0 && attempts.load() < 1000) std::this_thread::yield();
    std::map<std::string, unsigned> answers;
    for (int i = 0; i < 5000; ++i) {
      ++answers[entry_answer(path)];
    }
    stop = true;
    swapper.join();
    if (swapped()) {
      ASSERT_TRUE(exchange());
    }
    EXPECT_GT(exchanges.load(), 0u);
    std::string wrong;
    for (const auto& [answer, times] : answers) {
      if (!one_of_the_three(answer)) wrong += answer + " (" + std::to_string(times) + " times); ";
    }
    EXPECT_EQ(wrong, "") << (without_openat2 ? "without openat2" : "");
  }
  testing::resolve_without_openat2(false);
}

// A walk that meets no link reaches the directory of its last entry in one open, however deep
// it lies, and examines the entry once; one that meets a link says where, as before.
TEST(HoldPath, AWalkWithoutLinksCostsOneOpenAndOneLook) {
  TempDir dir;
  fs::create_directories(dir / "a/b/c/d/e/f");
  write_test_file(dir / "a/b/c/d/e/f/file", "x");
  fs::create_directory_symlink("a/b", dir / "link");
  struct Case {
    std::string path;
    std::string expected;
    unsigned opens, looks;
  };
  const Case cases[] = {
      {"a/b/c/d/e/f/file", "clean, name file, file", 1, 1},
      {"a/b/c/d/e/f/absent", "clean, name absent, entry missing 2", 1, 1},
      {"a/b/c/absent/e/f/file", "clean, missing 2", 1, 0},
  };
  for (const Case& c : cases) {
    testing::disarm_all();
    testing::arm_action(Op::fork, 1u << 30, [] {});
    EXPECT_EQ(walk_text(dir / c.path, dir.path()), c.expected) << c.path;
    EXPECT_EQ(testing::calls(Op::open), c.opens) << c.path;
    EXPECT_EQ(testing::calls(Op::stat), c.looks) << c.path;
  }
  EXPECT_EQ(walk_text(dir / "link/c/d/e/f/file", dir.path()), "alias at link");
  EXPECT_EQ(walk_text(dir / "a/b/c/d/e/f/file/x", dir.path()), "clean, missing 20");
  testing::disarm_all();
}

// The path a/sub/../file names a/file by its text. A directory a/sub that is moved away
// (exchanged with outside/sub, beside outside/file) while the path is read must not turn the
// ".." into a way out.
class MovedDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    fs::create_directories(dir_ / "a/sub");
    fs::create_directories(dir_ / "outside/sub");
    write_test_file(dir_ / "a/file", "inside bytes");
    write_test_file(dir_ / "outside/file", "OUTSIDE BYTES");
  }

  bool exchange() const {
    return ::renameat2(AT_FDCWD, (dir_ / "a/sub").c_str(), AT_FDCWD, (dir_ / "outside/sub").c_str(),
                       RENAME_EXCHANGE) == 0;
  }

  // Each answer of the readers of the path: the bytes read, or whether the hash is the inside
  // file's.
  std::string answers() const {
    const fs::path path = dir_ / "a/sub/../file";
    return read_answer(path) + " / " + hash_answer(path, 12);
  }

  TempDir dir_;
};

TEST_F(MovedDirectory, DotDotIsTakenByTheTextWhenTheDirectoryIsMovedBetweenSteps) {
  // The move comes just before each open of one read in turn.
  unsigned opens = 0;
  {
    testing::disarm_all();
    testing::ScopedFault counting(Op::fork, 1u << 30, EIO);
    EXPECT_EQ(answers(), "inside bytes / inside");
    opens = testing::calls(Op::open);
  }
  ASSERT_GT(opens, 0u);
  for (unsigned n = 1; n <= opens; ++n) {
    testing::arm_action(Op::open, n, [&] { ASSERT_TRUE(exchange()); });
    EXPECT_EQ(answers(), "inside bytes / inside") << n;
    testing::disarm_all();
    ASSERT_TRUE(exchange());
  }

  // And moved back and forth while reads run.
  std::atomic<bool> stop{false};
  std::atomic<unsigned> exchanges{0};
  std::thread mover([&] {
    while (!stop.load()) {
      if (exchange()) exchanges.fetch_add(1);
    }
  });
  std::string seen;
  for (int i = 0; i < 2000 && seen.empty(); ++i) {
    const std::string answer = answers();
    if (answer != "inside bytes / inside") seen = answer;
  }
  stop = true;
  mover.join();
  EXPECT_EQ(seen, "");
  EXPECT_GT(exchanges.load(), 100u);
}

// A path text holding a NUL byte would reach the system cut at the NUL: every path operation
// refuses it before any call.
TEST(PathTests, ATextHoldingNulIsRefusedBeforeAnySystemCall) {
  TempDir dir;
  write_test_file(dir / "f", "x");
  const fs::path cut = dir / std::string("f\0/../../etc/passwd", 19);
  const auto held = hold_directory(dir.path());
  ASSERT_TRUE(held);
  testing::disarm_all();
  const std::string invalid = io_error_text(EINVAL);
  EXPECT_EQ(text_of(check_public_path(cut)), "public path unavailable");
  EXPECT_EQ(text_of(read_public_file(cut, 8)), "public path unavailable");
  EXPECT_EQ(text_of(require_ordinary_path(cut, false)), "trust publication: " + invalid);
  EXPECT_EQ(text_of(hash_ordinary_file(cut, 1)), "trust publication: " + invalid);
  EXPECT_EQ(text_of(check_publication_path(cut)), invalid);
  EXPECT_EQ(text_of(open_file(cut, {})), invalid);
  EXPECT_EQ(text_of(path_info(cut, true)), invalid);
  EXPECT_EQ(text_of(open_file_at(held->fd.get(), std::string("f\0x", 3), {})), invalid);
  EXPECT_EQ(text_of(read_public_file_beneath(*held, std::string("f\0x", 3), 8)),
            "public path unavailable");
  EXPECT_EQ(testing::calls(Op::open), 0u);
  EXPECT_EQ(testing::calls(Op::stat), 0u);
  EXPECT_EQ(text_of(read_public_file(dir / "f", 8)), "ok");
}

// A directory below a held one is walked to once: later walks start from it.
TEST(PathTests, WalksBeneathAHeldDirectoryStartFromTheDeepestDirectoryReached) {
  TempDir dir;
  fs::create_directories(dir / "a/b/c");
  write_test_file(dir / "a/b/c/f", "x");
  write_test_file(dir / "a/b/g", "y");
  const auto held = hold_directory(dir.path());
  ASSERT_TRUE(held);
  const auto opens_of = [&](const char* relative) {
    testing::disarm_all();
    testing::ScopedFault counting(Op::fork, 1u << 30, EIO);
    EXPECT_EQ(text_of(read_public_file_beneath(*held, relative, 8)), "ok") << relative;
    return testing::calls(Op::open);
  };
  // a/b/c in one resolution with a copy of it kept, and the file; then a/b/c again from the
  // copy, and the file. a/b is reached from the top once, and kept.
  EXPECT_EQ(opens_of("a/b/c/f"), 3u);
  EXPECT_EQ(opens_of("a/b/c/f"), 2u);
  EXPECT_EQ(opens_of("a/b/g"), 3u);
  EXPECT_EQ(opens_of("a/b/g"), 2u);
  // What the held directory says of its path is unchanged by a move of a directory below it:
  // the walk goes on in the directory it reached.
  fs::rename(dir / "a/b", dir / "moved");
  EXPECT_EQ(opens_of("a/b/g"), 2u);
  EXPECT_EQ(text_of(read_public_file(dir / "a/b/g", 8)), "public file unavailable");
}

// A name too long to be looked up is left to the open that follows the path test, whose text
// the readers give.
TEST(PathTests, ANameTooLongIsLeftToTheOpen) {
  TempDir dir;
  fs::create_directory(dir / "d");
  const fs::path long_name = dir / "d" / std::string(300, 'n');
  EXPECT_EQ(text_of(check_public_path(long_name)), "ok");
  EXPECT_EQ(text_of(read_public_file(long_name, 8)), "public file unavailable");
  EXPECT_EQ(text_of(require_ordinary_path(long_name, false)), io_error_text(ENAMETOOLONG));
  EXPECT_EQ(text_of(require_ordinary_path(long_name / "x", false)), io_error_text(ENAMETOOLONG));
  EXPECT_EQ(text_of(hash_ordinary_file(long_name, 0)), io_error_text(ENAMETOOLONG));
  EXPECT_EQ(text_of(check_publication_path(long_name)), "ok");
}

}  // namespace
}  // namespace kq::platform
