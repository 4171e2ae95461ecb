#include "kq/platform/held_root.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

#include "kq/base/error_text.h"
#include "kq/platform/fault.h"
#include "kq/platform/path_walk.h"
#include "kq/platform/temp_dir.h"

namespace kq::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::text_of;
using testing::write_test_file;

// base/pack is the root; base/outside and base/pack2 (a sibling whose name begins with the
// root's) lie outside it.
class HeldRootLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    base_ = fs::canonical(dir_.path());
    const fs::path pack = base_ / "pack";
    fs::create_directories(pack / "sub/deeper");
    fs::create_directories(base_ / "outside/dir");
    fs::create_directories(base_ / "pack2");
    write_test_file(pack / "file", "in");
    write_test_file(pack / "sub/inner", "inner");
    write_test_file(base_ / "outside/file", "out");
    write_test_file(base_ / "pack2/file", "sibling");
    const auto link = [&](const char* name, const fs::path& target) {
      fs::create_symlink(target, pack / name);
    };
    link("link-inside", "file");
    link("link-sub", "sub");
    link("link-deeper", "sub/deeper");
    link("link-chain", "link-inside");
    link("link-out", "../outside/file");
    link("link-out-dir", "../outside");
    link("link-out-back", "../pack/file");
    link("link-out-back-dir", "../outside/../pack/sub");
    link("link-sibling", "../pack2/file");
    link("link-abs-in", pack / "sub/inner");
    link("link-abs-out", base_ / "outside/file");
    link("link-root", pack);
    link("link-dot", ".");
    link("link-up", "..");
    link("link-slash", "/");
    link("link-trailing", "sub/");
    link("link-file-trailing", "file/");
    link("dangling", "missing");
    link("dangling-abs", base_ / "outside/missing");
    link("loop-a", "loop-b");
    link("loop-b", "loop-a");
    link("self", "self");
    fs::create_symlink(base_ / "pack", base_ / "pack-link");
  }

  TempDir dir_;
  fs::path base_;
};

// The rule the primitive must equal: canonicalise root / text, then compare components.
std::string by_canonicalisation(const fs::path& root, const std::string& text) {
  std::error_code ec;
  const fs::path candidate = fs::canonical(root / text, ec);
  if (ec) return "error " + std::to_string(ec.value());
  const fs::path canonical_root = fs::canonical(root);
  if (!lies_within(candidate, canonical_root)) return "outside " + candidate.string();
  return "inside " + candidate.string();
}

std::string by_held_root(const HeldRoot& root, const std::string& text) {
  const BeneathEntry entry = open_beneath(root, text, BeneathAccess::read);
  if (entry.error != 0) return "error " + std::to_string(entry.error);
  if (entry.outside) {
    if (entry.fd) return "outside, but opened";
    return "outside " + entry.canonical.string();
  }
  // What is open is what the canonical path names.
  struct stat open_st {};
  struct stat path_st {};
  if (::fstat(entry.fd.get(), &open_st) != 0 || ::stat(entry.canonical.c_str(), &path_st) != 0 ||
      open_st.st_ino != path_st.st_ino || open_st.st_dev != path_st.st_dev) {
    return "inside, but another entry is open";
  }
  return "inside " + entry.canonical.string();
}

// What hold_beneath holds: the canonical path, inside or outside, of an entry that is open.
std::string by_hold_beneath(const HeldRoot& root, const std::string& text) {
  const auto held = hold_beneath(root, text);
  if (!held) return held.error().text();
  struct stat open_st {};
  struct stat path_st {};
  if (::fstat(held->fd.get(), &open_st) != 0 || ::stat(held->canonical.c_str(), &path_st) != 0 ||
      open_st.st_ino != path_st.st_ino || open_st.st_dev != path_st.st_dev) {
    return "held, but another entry is open";
  }
  return held->canonical.string();
}

std::string by_hold_root(const fs::path& path) {
  const auto held = hold_root(path);
  return held ? held->canonical.string() : held.error().text();
}

TEST_F(HeldRootLinks, EqualsCanonicalisingThenComparing) {
  struct Case {
    std::string text;
    const char* outcome;  // what canonicalising says, so the table shows what each case is
  };
  const std::string b = base_.string();
  const Case cases[] = {
      // No link on the way.
      {"file", "inside"},
      {"sub/inner", "inside"},
      {"./sub//inner", "inside"},
      {"sub/../file", "inside"},
      {"sub/deeper/../../file", "inside"},
      {"", "inside"},
      {".", "inside"},
      {"sub/", "inside"},
      {"missing", "error"},
      {"sub/missing/..", "error"},
      {"file/", "error"},
      {"file/x", "error"},
      {"file/..", "error"},
      // ".." out of the root, back in, and to a sibling that shares the root's name.
      {"..", "outside"},
      {"../outside/file", "outside"},
      {"../pack/file", "inside"},
      {"../pack2/file", "outside"},
      {"../outside/missing", "error"},
      {"sub/../../pack/sub/inner", "inside"},
      // Links inside.
      {"link-inside", "inside"},
      {"link-sub/inner", "inside"},
      {"link-chain", "inside"},
      {"link-trailing/inner", "inside"},
      {"link-abs-in", "inside"},
      // ".." after a link steps back from where the link led, not from the link.
      {"link-deeper/../inner", "inside"},
      {"link-out-dir/../pack/file", "inside"},
      {"link-out-dir/..", "outside"},
      // Links out, and out and back in.
      {"link-out", "outside"},
      {"link-out-dir/file", "outside"},
      {"link-out-dir/dir/../file", "outside"},
      {"link-abs-out", "outside"},
      {"link-sibling", "outside"},
      {"link-out-back", "inside"},
      {"link-out-back-dir/inner", "inside"},
      {"link-up/pack/file", "inside"},
      {"link-up/outside/file", "outside"},
      {"link-up", "outside"},
      // Links to the root itself and to "/".
      {"link-root", "inside"},
      {"link-root/sub/inner", "inside"},
      {"link-dot/file", "inside"},
      {"link-dot/link-dot/sub/../file", "inside"},
      {"link-slash", "outside"},
      {"link-slash" + b + "/pack/file", "inside"},
      // Dangling links, loops, a link to a file followed by more.
      {"dangling", "error"},
      {"dangling/x", "error"},
      {"dangling-abs", "error"},
      {"loop-a", "error"},
      {"self/x", "error"},
      {"link-file-trailing", "error"},
      {"link-inside/x", "error"},
      // Absolute texts replace the root.
      {b + "/pack/sub/inner", "inside"},
      {b + "/pack-link/file", "inside"},
      {b + "/outside/file", "outside"},
      {"/", "outside"},
      // Names and paths too long for the system.
      {std::string(300, 'n'), "error"},
      {"sub/" + std::string(300, 'n') + "/..", "error"},
      {std::string(2100, '.') + "/" + std::string(2100, '.'), "error"},
  };
  // With the kernel's resolution first, and with every text resolved here.
  for (const bool without_openat2 : {false, true}) {
    testing::resolve_without_openat2(without_openat2);
    for (const fs::path& root : {base_ / "pack", base_ / "pack-link", base_ / "pack/sub/.."}) {
      const auto held = hold_root(root);
      ASSERT_TRUE(held) << held.error().text();
      EXPECT_EQ(held->canonical, base_ / "pack");
      for (const Case& c : cases) {
        const std::string expected = by_canonicalisation(root, c.text);
        EXPECT_TRUE(expected.starts_with(c.outcome)) << c.text << ": " << expected;
        EXPECT_EQ(by_held_root(*held, c.text), expected)
            << root << " + " << c.text << (without_openat2 ? " (without openat2)" : "");
        // Holding what the text names, wherever it is, is holding root / text from "/".
        EXPECT_EQ(by_hold_beneath(*held, c.text), by_hold_root(root / c.text))
            << root << " + " << c.text << (without_openat2 ? " (without openat2)" : "");
      }
    }
  }
  testing::resolve_without_openat2(false);
}

std::string repeated(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// A joined path of PATH_MAX bytes or more is resolved one component at a time, as
// canonicalisation resolves it: inside, outside or the error of the component that fails.
TEST_F(HeldRootLinks, AJoinedPathTooLongForALookupResolvesAsCanonicalisationDoes) {
  struct Case {
    std::string text;
    const char* outcome;  // what canonicalising says
  };
  const std::string dots = repeated("./", 2040);
  const std::string b = base_.string();
  const Case cases[] = {
      {dots + "file", "inside"},
      {dots + "sub/", "inside"},
      {dots + "sub/./inner", "inside"},
      {repeated("sub/../", 600) + "file", "inside"},
      {repeated("link-dot/", 30) + dots + "file", "inside"},
      {dots + "link-sub/inner", "inside"},
      {dots + "link-out-back", "inside"},
      {b + "/pack/" + dots + "file", "inside"},
      {dots + "../outside/file", "outside"},
      {dots + "link-out", "outside"},
      {dots + "missing", "error"},
      {"missing/" + repeated("x/", 2040), "error"},
      {"file/" + repeated("x/", 2040), "error"},
      {dots + "file/", "error"},
      {dots + "dangling", "error"},
      {repeated("link-dot/", 41) + dots + "file", "error"},
      {dots + std::string(300, 'n'), "error"},
  };
  for (const bool without_openat2 : {false, true}) {
    testing::resolve_without_openat2(without_openat2);
    for (const fs::path& root : {base_ / "pack", base_ / "pack-link", base_ / "pack/sub/.."}) {
      const auto held = hold_root(root);
      ASSERT_TRUE(held) << held.error().text();
      for (const Case& c : cases) {
        ASSERT_GE((root / c.text).native().size(), static_cast<std::size_t>(PATH_MAX));
        const std::string expected = by_canonicalisation(root, c.text);
        EXPECT_TRUE(expected.starts_with(c.outcome)) << c.text.substr(c.text.size() - 40) << ": "
                                                     << expected;
        EXPECT_EQ(by_held_root(*held, c.text), expected)
            << root << " + ..." << c.text.substr(c.text.size() - 40)
            << (without_openat2 ? " (without openat2)" : "");
        EXPECT_EQ(by_hold_beneath(*held, c.text), by_hold_root(root / c.text))
            << root << " + ..." << c.text.substr(c.text.size() - 40);
      }
    }
  }
  testing::resolve_without_openat2(false);
  // The three of the table, by their errors.
  const auto held = hold_root(base_ / "pack");
  ASSERT_TRUE(held);
  EXPECT_EQ(by_held_root(*held, dots + "file"), "inside " + (base_ / "pack/file").string());
  EXPECT_EQ(by_held_root(*held, "missing/" + repeated("x/", 2040)), "error " + std::to_string(ENOENT));
  EXPECT_EQ(by_held_root(*held, "file/" + repeated("x/", 2040)), "error " + std::to_string(ENOTDIR));
  EXPECT_EQ(by_hold_root(base_ / "pack" / (dots + "file")), (base_ / "pack/file").string());
}

TEST_F(HeldRootLinks, ARootThatIsAFileOrMissing) {
  const auto file = hold_root(base_ / "pack/link-inside");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->canonical, base_ / "pack/file");
  for (const std::string text : {"", "x", "..", "/etc"}) {
    EXPECT_EQ(by_held_root(*file, text), by_canonicalisation(base_ / "pack/link-inside", text))
        << text;
  }
  EXPECT_EQ(text_of(hold_root(base_ / "pack/missing")), io_error_text(ENOENT));
  EXPECT_EQ(text_of(hold_root(base_ / "pack/file/x")), io_error_text(ENOTDIR));
  EXPECT_EQ(text_of(hold_root(base_ / "pack/loop-a")), io_error_text(ELOOP));
}

TEST_F(HeldRootLinks, ATextHoldingNulReachesNoSystemCall) {
  const auto held = hold_root(base_ / "pack");
  ASSERT_TRUE(held);
  testing::disarm_all();
  const BeneathEntry entry =
      open_beneath(*held, std::string("file\0/../../outside/file", 24), BeneathAccess::read);
  EXPECT_EQ(entry.error, EINVAL);
  EXPECT_FALSE(entry.fd);
  EXPECT_EQ(testing::calls(Op::open), 0u);
  EXPECT_EQ(testing::calls(Op::stat), 0u);
  EXPECT_EQ(text_of(hold_root(std::string("/tmp\0/x", 7))), io_error_text(EINVAL));
}

TEST_F(HeldRootLinks, WhatIsOpenedIsWhatWasResolvedWhenTheTreeChangesAfterwards) {
  const auto held = hold_root(base_ / "pack");
  ASSERT_TRUE(held);
  // Opened for reading: the bytes of the entry inside, even once its directory is replaced by
  // a link to the outside.
  BeneathEntry entry = open_beneath(*held, "sub/inner", BeneathAccess::read);
  ASSERT_TRUE(entry.opened());
  fs::rename(base_ / "pack/sub", base_ / "moved");
  fs::create_directory_symlink(base_ / "outside", base_ / "pack/sub");
  char byte = 0;
  ASSERT_EQ(::read(entry.fd.get(), &byte, 1), 1);
  EXPECT_EQ(byte, 'i');
  // The held root is the directory that was resolved, whatever stands at its path now.
  fs::rename(base_ / "pack", base_ / "pack-moved");
  fs::create_directory_symlink(base_ / "outside", base_ / "pack");
  entry = open_beneath(*held, "file", BeneathAccess::path_only);
  ASSERT_TRUE(entry.opened());
  struct stat st {};
  ASSERT_EQ(::fstat(entry.fd.get(), &st), 0);
  EXPECT_EQ(st.st_size, 2);
  EXPECT_EQ(open_beneath(*held, "dir", BeneathAccess::path_only).error, ENOENT);
}

TEST_F(HeldRootLinks, SystemFailuresAreTheirErrno) {
  const auto held = hold_root(base_ / "pack");
  ASSERT_TRUE(held);
  {
    testing::ScopedFault fault(Op::open, 1, EIO);
    EXPECT_EQ(open_beneath(*held, "sub/inner", BeneathAccess::read).error, EIO);
  }
  {
    testing::ScopedFault fault(Op::stat, 2, EACCES);
    EXPECT_EQ(open_beneath(*held, "link-sub/inner", BeneathAccess::read).error, EACCES);
  }
}

// Swaps two entries of a tree in one step, whatever their kinds.
void exchange(const fs::path& a, const fs::path& b) {
  EXPECT_EQ(::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE), 0)
      << a << " <-> " << b;
}

std::string contents_of(int fd) {
  std::string bytes(64, '\0');
  const ssize_t n = ::pread(fd, bytes.data(), bytes.size(), 0);
  if (n < 0) return "unreadable";
  bytes.resize(static_cast<std::size_t>(n));
  return bytes;
}

// What opening `text` below the root gives, a file opened shown by its bytes, so that the
// entry open is known to be the one its canonical path named when it was resolved.
std::string opened_file(const HeldRoot& root, const std::string& text) {
  const BeneathEntry entry = open_beneath(root, text, BeneathAccess::read);
  if (entry.error != 0) return "error " + std::to_string(entry.error);
  if (entry.outside) return entry.fd ? "outside, but opened" : "outside " + entry.canonical.string();
  return "inside " + entry.canonical.string() + ": " + contents_of(entry.fd.get());
}

// The same by canonicalising root / text now, and reading the file by that path.
std::string file_by_canonicalisation(const fs::path& root, const std::string& text) {
  const std::string verdict = by_canonicalisation(root, text);
  if (!verdict.starts_with("inside ")) return verdict;
  const fs::path canonical = fs::canonical(root / text);
  return verdict + ": " + *testing::read_test_file(canonical);
}

// An entry on the way that is renamed over while the text is resolved: "entry" and "spare"
// below the pack swap places (see exchange).
struct Swap {
  const char* what;
  std::string text;
  std::function<void(const fs::path& pack)> make;  // makes "entry" and "spare"
};

std::vector<Swap> swaps() {
  return {
      {"a link that becomes a file", "entry",
       [](const fs::path& pack) {
         fs::create_symlink("file", pack / "entry");
         write_test_file(pack / "spare", "plain entry");
       }},
      {"a file that becomes a link", "entry",
       [](const fs::path& pack) {
         write_test_file(pack / "entry", "plain entry");
         fs::create_symlink("file", pack / "spare");
       }},
      {"a link that becomes a directory on the way", "entry/inner",
       [](const fs::path& pack) {
         fs::create_directory_symlink("sub", pack / "entry");
         fs::create_directory(pack / "spare");
         write_test_file(pack / "spare/inner", "inner of a directory");
       }},
      {"a directory on the way that becomes a link", "entry/inner",
       [](const fs::path& pack) {
         fs::create_directory(pack / "entry");
         write_test_file(pack / "entry/inner", "inner of a directory");
         fs::create_directory_symlink("sub", pack / "spare");
       }},
      {"a link that becomes a link elsewhere", "entry",
       [](const fs::path& pack) {
         fs::create_symlink("file", pack / "entry");
         fs::create_symlink("sub/inner", pack / "spare");
       }},
      {"a file that becomes a link out of the pack", "entry",
       [](const fs::path& pack) {
         write_test_file(pack / "entry", "plain entry");
         fs::create_symlink("../outside/file", pack / "spare");
       }},
  };
}

// What canonicalising says of a swap's text with its entries made, and once they have swapped
// places; the entries are left as they were made.
struct SwapStates {
  std::string before, after;
};
SwapStates states_of(const fs::path& pack, const Swap& swap) {
  fs::remove_all(pack / "entry");
  fs::remove_all(pack / "spare");
  swap.make(pack);
  SwapStates states;
  states.before = file_by_canonicalisation(pack, swap.text);
  exchange(pack / "entry", pack / "spare");
  states.after = file_by_canonicalisation(pack, swap.text);
  exchange(pack / "entry", pack / "spare");
  EXPECT_NE(states.before, states.after) << swap.what;
  return states;
}

// Wherever between two system calls of the resolution the entry is renamed over, the outcome is
// that of the tree before or of the tree after: never the error of a step that met an entry of
// another kind than it had examined, and never a file outside the pack opened.
TEST_F(HeldRootLinks, AnEntryRenamedOverWhileResolvedGivesWhatItFinallyIs) {
  const fs::path pack = base_ / "pack";
  const auto held = hold_root(pack);
  ASSERT_TRUE(held);
  for (const Swap& swap : swaps()) {
    const auto [before, after] = states_of(pack, swap);
    for (const bool without_openat2 : {false, true}) {
      testing::resolve_without_openat2(without_openat2);
      for (const Op op : {Op::stat, Op::open}) {
        // How many calls of `op` one resolution makes, then the swap just before each of them.
        testing::arm_action(op, 1u << 30, [] {});
        (void)opened_file(*held, swap.text);
        const unsigned count = testing::calls(op);
        for (unsigned nth = 1; nth <= count; ++nth) {
          bool swapped = false;
          testing::arm_action(op, nth, [&] {
            exchange(pack / "entry", pack / "spare");
            swapped = true;
          });
          const std::string got = opened_file(*held, swap.text);
          testing::disarm_all();
          EXPECT_TRUE(got == before || got == after)
              << swap.what << ", swapped before call " << nth << " of "
              << (op == Op::stat ? "stat" : "open")
              << (without_openat2 ? " (without openat2)" : "") << ": " << got << "\n  before: "
              << before << "\n  after: " << after;
          if (swapped) exchange(pack / "entry", pack / "spare");
        }
      }
    }
    testing::resolve_without_openat2(false);
  }
}

// The same with a thread renaming the entry over and back as fast as it can, for a bounded
// number of resolutions.
TEST_F(HeldRootLinks, AnEntryRenamedOverRepeatedlyGivesOneOfItsStates) {
  const fs::path pack = base_ / "pack";
  const auto held = hold_root(pack);
  ASSERT_TRUE(held);
  for (const Swap& swap : swaps()) {
    const auto [before, after] = states_of(pack, swap);
    std::atomic<bool> stop{false};
    std::atomic<unsigned> attempts{0}, exchanges{0};
    std::thread swapper([&] {
      while (!stop.load()) {
        attempts.fetch_add(1);
        if (::renameat2(AT_FDCWD, (pack / "entry").c_str(), AT_FDCWD, (pack / "spare").c_str(),
                        RENAME_EXCHANGE) == 0) {
          exchanges.fetch_add(1);
        }
      }
    });
    // The resolutions start once the swapper runs.
    while (exchanges.load() == 0 && attempts.load() < 1000) std::this_thread::yield();
    unsigned wrong = 0;
    std::string first_wrong;
    for (int i = 0; i < 5000; ++i) {
      const std::string got = opened_file(*held, swap.text);
      if (got != before && got != after && wrong++ == 0) first_wrong = got;
    }
    stop.store(true);
    swapper.join();
    EXPECT_GT(exchanges.load(), 0u) << swap.what;
    EXPECT_EQ(wrong, 0u) << swap.what << ": first " << first_wrong << "\n  before: " << before
                         << "\n  after: " << after;
  }
}

// A short text whose links lead to a canonical path longer than the system takes fails as
// canonicalising it fails, also when no link is met below a root that was reached by one.
TEST_F(HeldRootLinks, ACanonicalPathTooLongForTheSystem) {
  // pack/far holds 12 directories of 200-byte names, and the deepest of them 13 more and a
  // file; pack/near leads to the 12th, and near/rest to the file, over 5,000 bytes down.
  const fs::path pack = base_ / "pack";
  std::string upper, lower;
  for (int i = 0; i < 25; ++i) {
    std::string& half = i < 12 ? upper : lower;
    if (!half.empty()) half += '/';
    half += std::string(200, static_cast<char>('a' + i));
  }
  fs::create_directories(pack / "far" / upper);
  fs::create_directories(base_ / "lower" / lower);
  write_test_file(base_ / "lower" / lower / "file", "deep");
  write_test_file(pack / "far" / upper / "shallow", "shallow");
  const std::string first_lower = lower.substr(0, 200);
  fs::rename(base_ / "lower" / first_lower, pack / "far" / upper / first_lower);
  fs::create_directory_symlink("far/" + upper, pack / "near");
  fs::create_symlink(lower + "/file", pack / "far" / upper / "rest");
  // Brought back within reach before the fixture removes the tree.
  struct Restore {
    std::function<void()> run;
    ~Restore() { run(); }
  } restore{[&] {
    std::error_code ignored;
    fs::rename(pack / "far" / upper / first_lower, base_ / "lower" / first_lower, ignored);
  }};
  ASSERT_GT((pack / "far" / upper / lower / "file").native().size(), 5000u);

  struct Case {
    fs::path root;
    std::string text;
    const char* outcome;
  };
  const Case cases[] = {
      {pack, "near/rest", "error"},
      {pack, "near/" + lower + "/file", "error"},
      {pack, "near/rest/../..", "error"},
      {pack / "near", "rest", "error"},
      {pack / "near", lower + "/file", "error"},
      {pack, "near/shallow", "inside"},
      {pack / "near", "shallow", "inside"},
      // A long joined path: looked up whole it is too long, even where its text alone would
      // name nothing from the root.
      {pack, repeated("./", 2030) + "near/rest/../x", "error"},
      {pack, repeated("./", 2030) + "near/rest", "error"},
      {pack, repeated("./", 2030) + "near/shallow", "inside"},
  };
  for (const bool without_openat2 : {false, true}) {
    testing::resolve_without_openat2(without_openat2);
    for (const Case& c : cases) {
      const auto held = hold_root(c.root);
      ASSERT_TRUE(held) << held.error().text();
      const std::string expected = by_canonicalisation(c.root, c.text);
      EXPECT_TRUE(expected.starts_with(c.outcome)) << c.text.size() << ": " << expected;
      EXPECT_EQ(by_held_root(*held, c.text), expected)
          << c.root.native().size() << " + " << c.text.size()
          << (without_openat2 ? " (without openat2)" : "");
      EXPECT_EQ(by_hold_beneath(*held, c.text), by_hold_root(c.root / c.text))
          << c.root.native().size() << " + " << c.text.size();
    }
  }
  testing::resolve_without_openat2(false);
}

// The one splitter of path texts, as the walk (a trailing "/" dropped) and the resolution here
// (a trailing "/" asks for a directory) use it.
TEST(PathComponents, TrailingSlashDroppedOrKeptAsDot) {
  struct Case {
    std::string text;
    std::vector<std::string> dropped, as_dot;
  };
  const Case cases[] = {
      {"", {}, {}},
      {"a", {"a"}, {"a"}},
      {"a/b", {"a", "b"}, {"a", "b"}},
      {"a/b/", {"a", "b"}, {"a", "b", "."}},
      {"a//b//", {"a", "b"}, {"a", "b", "."}},
      {"/", {}, {"."}},
      {"//", {}, {"."}},
      {"/a/./../b", {"a", ".", "..", "b"}, {"a", ".", "..", "b"}},
      {"./", {"."}, {".", "."}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path_components(c.text), c.dropped) << c.text;
    EXPECT_EQ(path_components(c.text, TrailingSlash::as_dot), c.as_dot) << c.text;
  }
}

}  // namespace
}  // namespace kq::platform
