// The image check against the kernel's own ELF loader: crafted images, each exec'd by a child
// that this process traces, so that the kernel's verdict is seen at the exec stop, before the
// first instruction of the image, or as the exec's error, or as the child's death at its exec.
#include <signal.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "kq/platform/child_pipe.h"
#include "kq/platform/elf_image.h"
#include "kq/platform/elf_image_test_support.h"
#include "kq/platform/temp_dir.h"

namespace kq::platform {
namespace {

using namespace testing;

const std::string kStarts = "reaches its exec stop";
const std::string kInterpreter = "/lib64/ld-linux-x86-64.so.2";
constexpr std::uint64_t kTop = kX86_64Top;

// What the kernel makes of the program at `path`, run by a child traced from before its exec:
// kStarts once the child stops right after a successful exec (it is killed there, so nothing of
// the image runs), or the exec's error, or the signal the child died of without the stop.
std::string kernel_start(const std::filesystem::path& path) {
  auto pipe = make_pipe();
  if (!pipe) return pipe.error().text();
  const pid_t pid = ::fork();
  if (pid < 0) return std::strerror(errno);
  if (pid == 0) {
    // Only async-signal-safe calls: stopped, the child waits for its tracer's options.
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::raise(SIGSTOP);
    char name[] = "image";
    char* argv[] = {name, nullptr};
    char* envp[] = {nullptr};
    ::execve(path.c_str(), argv, envp);
    const int err = errno;
    (void)!::write(pipe->write.get(), &err, sizeof err);
    ::_exit(127);
  }
  pipe->write.reset();
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status) ||
      ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL) != 0 ||
      ::ptrace(PTRACE_CONT, pid, nullptr, nullptr) != 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return "the child could not be traced";
  }
  for (;;) {
    if (::waitpid(pid, &status, 0) != pid) return std::strerror(errno);
    if (!WIFSTOPPED(status)) break;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXEC << 8))) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return kStarts;
    }
    // The signal the kernel sends a process it gives up on at its exec: passed on, it kills it.
    ::ptrace(PTRACE_CONT, pid, nullptr, WSTOPSIG(status));
  }
  int err = 0;
  if (::read(pipe->read.get(), &err, sizeof err) == sizeof err) {
    return std::string("exec fails: ") + std::strerror(err);
  }
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "exits " + std::to_string(WEXITSTATUS(status));
}

// Whether this kernel gives a process addresses above 128 TiB (5-level page tables).
bool larger_address_space() {
  void* const at = reinterpret_cast<void*>(std::uintptr_t{1} << 47);
  void* const mapped = ::mmap(at, 4096, PROT_NONE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (mapped == MAP_FAILED) return false;
  ::munmap(mapped, 4096);
  return true;
}

// Images the kernel starts and images it refuses or kills at its exec, for each rule of its
// loader that the check mirrors: the check accepts exactly those the kernel starts.
TEST(ElfImageKernel, TheCheckAcceptsExactlyTheImagesTheKernelStarts) {
  ASSERT_EQ(host_elf_machine(), (ElfMachine{ELFCLASS64, ELFDATA2LSB, EM_X86_64}))
      << "the crafted images are of x86-64";
  const bool larger = larger_address_space();
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());

  // A program of fixed addresses, and both kinds loaded by this system's interpreter.
  const CraftedElf pie = crafted_static_pie();
  const CraftedElf fixed = changed(pie, [](auto& e) {
    e.type = ET_EXEC;
    e.segments[0].address = e.entry_point = 0x400000;
  });
  const CraftedElf dynamic = crafted_dynamic(kInterpreter);
  const CraftedElf fixed_dynamic = changed(dynamic, [](auto& e) {
    e.type = ET_EXEC;
    e.segments[0].address = 0x400000;
  });
  const auto with_entries = [](std::size_t count, std::uint64_t file_bytes) {
    return changed(crafted_static_pie(file_bytes), [&](auto& e) { e.segments.resize(count, {PT_NOTE}); });
  };
  const auto with_interpreter_of = [](std::size_t bytes) {
    return crafted_dynamic(padded_path(kInterpreter, bytes), 16384);
  };

  struct Case {
    std::string what;
    CraftedElf image;
    bool starts;
    bool past_128_tib = false;  // started by a kernel whose address space is larger
  };
  const Case cases[] = {
      {"a static-pie", pie, true},
      {"a program of fixed addresses", fixed, true},
      {"a position-independent program with an interpreter", dynamic, true},
      {"a program of fixed addresses with an interpreter", fixed_dynamic, true},

      {"an object file", changed(pie, [](auto& e) { e.type = ET_REL; }), false},
      {"program headers of another size", changed(pie, [](auto& e) { e.phentsize = 32; }), false},
      {"no program headers", changed(pie, [](auto& e) { e.phnum = 0; }), false},
      {"a table past the end of the file", changed(pie, [](auto& e) { e.phoff = 4096 - 28; }), false},
      {"a table of 73 entries", with_entries(73, 8192), true},
      {"a table larger than 64 KiB", with_entries(1171, 131072), false},

      {"an interpreter name of 4,096 bytes", with_interpreter_of(4096), true},
      {"an interpreter name of 4,097 bytes", with_interpreter_of(4097), false},
      {"an interpreter name of one byte", crafted_dynamic(""), false},
      {"an interpreter name past the end of the file",
       changed(pie, [](auto& e) { e.segments.push_back(ElfSegment{PT_INTERP, 4090, 16}); }), false},

      {"a segment with fewer file bytes than memory",
       changed(pie, [](auto& e) { e.segments[0].memory_bytes = 65536; }), true},
      {"a segment with more file bytes than memory",
       changed(pie, [](auto& e) { e.segments[0].memory_bytes = 4095; }), false},
      {"an interpreted segment with more file bytes than memory",
       changed(dynamic, [](auto& e) { e.segments[0].memory_bytes = 16; }), false},
      {"a segment a page off its offset", changed(pie, [](auto& e) { e.segments[0].address = 0x1000; }),
       true},
      {"a segment off its offset's place in the page",
       changed(pie, [](auto& e) { e.segments[0].address = 0x10; }), false},
      {"an interpreted segment off its offset's place in the page",
       changed(dynamic, [](auto& e) { e.segments[0].address = 0x10; }), false},
      {"a segment without file bytes off its offset",
       changed(pie, [](auto& e) { e.segments.push_back(ElfSegment{PT_LOAD, 0, 0, 0x2010, 16}); }), true},

      {"a segment that ends at the top of the address space",
       changed(fixed, [](auto& e) { e.segments[0].address = e.entry_point = kTop - 4096; }), true},
      {"a segment that ends past the top",
       changed(fixed,
               [](auto& e) {
                 e.segments[0].address = e.entry_point = kTop - 4096;
                 e.segments[0].memory_bytes = 4097;
               }),
       false, true},
      {"a segment at 2^60", changed(fixed, [](auto& e) { e.segments[0].address = std::uint64_t{1} << 60; }),
       false},
      {"a segment of 2^60 bytes",
       changed(fixed, [](auto& e) { e.segments[0].memory_bytes = std::uint64_t{1} << 60; }), false},
      {"a segment whose memory wraps around",
       changed(fixed, [](auto& e) { e.segments[0].memory_bytes = 0 - 4096ULL; }), false},

      {"position-independent segments that span nothing",
       changed(pie, [](auto& e) { e.segments[0] = ElfSegment{PT_LOAD, 0, 0, 0x1000, 0}; }), false},
      {"interpreted position-independent segments that span nothing",
       changed(dynamic, [](auto& e) { e.segments[0] = ElfSegment{PT_LOAD, 0, 0, 0x1000, 0}; }), false},
      {"an executable's segments that span nothing",
       changed(fixed, [](auto& e) { e.segments[0].file_bytes = 0; }), true},

      {"an executable's entry just below the top", changed(fixed, [](auto& e) { e.entry_point = kTop - 1; }),
       true},
      {"an executable's entry at the top", changed(fixed, [](auto& e) { e.entry_point = kTop; }), false,
       true},
      {"an executable's entry at 2^60",
       changed(fixed, [](auto& e) { e.entry_point = std::uint64_t{1} << 60; }), false},
      {"an interpreted executable's entry at 2^63",
       changed(fixed_dynamic, [](auto& e) { e.entry_point = std::uint64_t{1} << 63; }), true},
      {"an entry 2^60 past the first page",
       changed(pie, [](auto& e) { e.entry_point = std::uint64_t{1} << 60; }), false},
      {"an entry 64 KiB before the first page",
       changed(pie, [](auto& e) { e.entry_point = 0 - 65536ULL; }), true},
      {"an interpreted program's entry 2^60 past its first page",
       changed(dynamic, [](auto& e) { e.entry_point = std::uint64_t{1} << 60; }), true},

      {"a first segment without file bytes off a page boundary", with_empty_first_segment(pie, 0x10),
       false},
      {"an interpreted first segment without file bytes off a page boundary",
       with_empty_first_segment(dynamic, 0x10), true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = c.image.bytes();
    EXPECT_EQ(text_of(check_elf_image(as_bytes(bytes), bytes.size(), host_elf_machine())),
              c.starts ? "ok" : "Exec format error (os error 8)");
    // A kernel with 5-level page tables gives a process more: the check stays with the bound of
    // every x86-64 kernel.
    if (c.past_128_tib && larger) continue;
    const std::filesystem::path path = dir / std::to_string(++n);
    write_test_file(path, bytes);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    const std::string kernel = kernel_start(path);
    if (c.starts) {
      EXPECT_EQ(kernel, kStarts);
    } else {
      EXPECT_TRUE(kernel.starts_with("exec fails: ") || kernel.starts_with("killed by signal "))
          << kernel;
    }
  }
}

}  // namespace
}  // namespace kq::platform
