/*
 * Checks the maps parser on a fixed text, then judges real children held right after their exec.
 * For each case a copy of /bin/true, its PT_INTERP entry rewritten when the case names an
 * interpreter, is written below a temporary root and started by start_stopped, which leaves the
 * open image, the child and its stop in the fixture. check_mapped_files then reads the child's
 * maps while it is held, and the outcome is compared as text. The stop and the child are dropped
 * before the next case, since the fixture holds one of each.
 */
#include "kq/platform/mapped_files.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "kq/platform/child_pipe.h"
#include "kq/platform/child_process.h"
#include "kq/platform/exec_stop.h"
#include "kq/platform/program_interpreter.h"
#include "kq/platform/temp_dir.h"
#include "kq/platform/unique_fd.h"

namespace kq::platform {
namespace {

namespace fs = std::filesystem;
using testing::read_test_file;
using testing::TempDir;
using testing::text_of;
using testing::write_test_file;

const std::string kInside(kInterpreterInside);

TEST(FileMappings, AreReadFromTheLinesAsTheKernelWritesThem) {
  const std::string maps =
      "5581a0e00000-5581a0e02000 r--p 00000000 fd:01 1835143                    /usr/bin/true\n"
      "5581a1e00000-5581a1e21000 rw-p 00000000 00:00 0                          [heap]\n"
      "7f0c4a000000-7f0c4a001000 rw-p 00000000 00:00 0 \n"
      "7f0c4b000000-7f0c4b002000 r-xp 00001000 103:02 42                        "
      "/opt/a game/new\\012line (deleted)\n"
      "7f0c4c000000-7f0c4c001000 rw-s 00000000 00:0f 1055                       "
      "anon_inode:[io_uring]\n"
      "7ffd5e1f2000-7ffd5e1f4000 r-xp 00000000 00:00 0                          [vdso]";
  auto parsed = parse_file_mappings(maps);
  ASSERT_TRUE(parsed) << parsed.error().text();
  // The heap, the unnamed mapping and the vdso drop out: their inode is 0 and they show no path
  // that begins with '/'. The io_uring line stays on its inode 1055 alone. The space in "a game"
  // and the " (deleted)" ending belong to the path, and \012 stays as four characters.
  const std::vector<FileMapping> expected = {
      {0x5581a0e00000, "fd:01", 1835143, "/usr/bin/true"},
      {0x7f0c4b000000, "103:02", 42, "/opt/a game/new\\012line (deleted)"},
      {0x7f0c4c000000, "00:0f", 1055, "anon_inode:[io_uring]"},
  };
  EXPECT_EQ(*parsed, expected);

  // Each line breaks one rule: no inode field, a device without ':', a start that is not
  // hexadecimal. One such line fails the whole text instead of being passed over.
  for (const std::string line : {"5581a0e00000-5581a0e02000 r--p 00000000 fd:01",
                                 "5581a0e00000-5581a0e02000 r--p 00000000 fd01 7 /a",
                                 "x-5581a0e02000 r--p 00000000 fd:01 7 /a"}) {
    EXPECT_EQ(text_of(parse_file_mappings(line)), "mapping line") << line;
  }
}

// /bin/true with the interpreter `interpreter`: its name appended to the file, where the
// program's PT_INTERP entry then points.
std::string true_with_interpreter(const std::string& interpreter) {
  std::string image = read_test_file("/bin/true").value_or("");
  if (image.size() < sizeof(Elf64_Ehdr)) return "";
  Elf64_Ehdr header{};
  std::memcpy(&header, image.data(), sizeof header);
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    // With e_phoff 64 and entries of 56 bytes, entry 2 begins at 64 + 2 * 56 = 176. The entry is
    // copied out and back because a place inside a string promises no alignment.
    const std::size_t at = header.e_phoff + i * sizeof(Elf64_Phdr);
    Elf64_Phdr entry{};
    std::memcpy(&entry, image.data() + at, sizeof entry);
    if (entry.p_type != PT_INTERP) continue;
    // The size before the append is the offset the name will have, and the length counts its
    // closing NUL: 9 for the 8 characters of "/t/ld.so". The kernel reads the name from the file
    // at p_offset, so the entry's memory addresses can stay as they were.
    entry.p_offset = image.size();
    entry.p_filesz = interpreter.size() + 1;
    std::memcpy(image.data() + at, &entry, sizeof entry);
  }
  return image + interpreter + '\0';
}

// A program below a root, started suspended and watched, so that it stops right after its
// exec with its image and its interpreter mapped.
class StoppedAtExec : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    fs::create_directories(root());
    fs::create_symlink(root(), dir_ / "root-link");
  }
  void TearDown() override {
    stop_.reset();
    child_.reset();
    // With no child left waitpid fails, so -1 shows that all were reaped; 0 would mean that one
    // still runs.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG | __WALL), -1);
  }

  fs::path root() const { return dir_ / "root"; }

  // A copy of the system's interpreter at `path`.
  static fs::path copy_system_interpreter(const fs::path& path) {
    fs::create_directories(path.parent_path());
    fs::copy_file("/lib64/ld-linux-x86-64.so.2", path, fs::copy_options::overwrite_existing);
    return path;
  }

  // Runs `bytes` as the program root/program until it stops at its exec; false when tracing
  // is refused here.
  bool start_stopped(const std::string& bytes) {
    const fs::path program = root() / "program";
    // The old file is unlinked rather than rewritten, so each run has a file of its own, which
    // image_ is then opened on.
    fs::remove(program);
    write_test_file(program, bytes);
    fs::permissions(program, fs::perms::owner_all);
    image_.reset(::open(program.c_str(), O_RDONLY | O_CLOEXEC));
    const UniqueFd directory(::open(root().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    auto pipe = make_pipe();
    EXPECT_TRUE(image_ && directory && pipe);
    if (!image_ || !directory || !pipe) return false;
    ChildSpec spec;
    spec.image = image_.get();
    spec.arguments = {"program"};
    spec.working_directory = directory.get();
    spec.inherited_fd = pipe->write.get();
    auto child = start_suspended_child(spec);
    EXPECT_TRUE(child) << child.error().text();
    if (!child) return false;
    child_.emplace(std::move(*child));
    auto stop = ExecStop::watch(child_->pid);
    EXPECT_TRUE(stop) << stop.error().text();
    // An empty optional in a good result is the one way to return false without a recorded
    // failure; the test skips on that and stops on the others.
    if (!stop || !*stop) return false;
    stop_.emplace(std::move(**stop));
    const Status opened = child_->gate.open(*stop_);
    EXPECT_TRUE(opened) << opened.error().text();
    return opened.has_value();
  }

  TempDir dir_;
  UniqueFd image_;
  std::optional<SuspendedChild> child_;
  // Declared after child_, so that destruction too drops the stop before the child.
  std::optional<ExecStop> stop_;
};

TEST_F(StoppedAtExec, OnlyTheImageItselfOrFilesOutsideTheRootMayBeMapped) {
  struct Case {
    std::string what;
    std::string interpreter;  // empty: the system's, as /bin/true names it
    fs::path root;            // the root judged; empty: root()
    std::function<void()> at_stop;
    bool told_another_image = false;  // the check is told a copy of the program, not the file run
    std::string text;
  };
  const fs::path beside = dir_ / "out\nside";
  const fs::path new_line_root = dir_ / "new\nroot";
  // The copies are made while this table is built, so they exist before the first run, and the row
  // with the linked root uses the copy of the row above it. The removed file is refused although
  // it lay outside the root, since its shown path no longer tells where it is.
  const Case cases[] = {
      {"the system's interpreter", "", {}, {}, false, "ok"},
      {"a copy below the root", copy_system_interpreter(root() / "lib/ld.so"), {}, {}, false,
       kInside},
      {"the same, the root named through a link", root() / "lib/ld.so", dir_ / "root-link", {},
       false, kInside},
      {"a copy outside the root, its directory's name holding a newline",
       copy_system_interpreter(beside / "ld.so"), {}, {}, false, "ok"},
      {"a copy below a root whose name holds a newline",
       copy_system_interpreter(new_line_root / "ld.so"), new_line_root, {}, false, kInside},
      {"a copy outside the root, removed once mapped", copy_system_interpreter(dir_ / "ld.so"),
       {}, [&] { fs::remove(dir_ / "ld.so"); }, false, kInside},
      {"the system's interpreter, the check told another file than the one run", "", {}, {}, true,
       kInside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string program =
        c.interpreter.empty() ? *read_test_file("/bin/true") : true_with_interpreter(c.interpreter);
    if (!start_stopped(program)) {
      if (!HasFailure()) GTEST_SKIP() << "tracing refused here";
      return;
    }
    if (c.at_stop) c.at_stop();
    UniqueFd told;
    // The copy has the same bytes but another inode, so the program that was run matches nothing
    // and counts as a file below the root.
    if (c.told_another_image) {
      write_test_file(dir_ / "copy", program);
      told.reset(::open((dir_ / "copy").c_str(), O_RDONLY | O_CLOEXEC));
      ASSERT_TRUE(told);
    }
    EXPECT_EQ(text_of(check_mapped_files(child_->pid, told ? told.get() : image_.get(),
                                         c.root.empty() ? root() : c.root)),
              c.text);
    // Dropped at its stop, the program is ended before it runs.
    stop_.reset();
    child_.reset();
  }
}

}  // namespace
}  // namespace kq::platform
