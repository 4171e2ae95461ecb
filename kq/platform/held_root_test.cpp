#include "kq/platform/held_root.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <system_error>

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
