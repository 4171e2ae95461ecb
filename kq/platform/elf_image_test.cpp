#include "kq/platform/elf_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "kq/platform/elf_image_test_support.h"
#include "kq/platform/runnable_image.h"
#include "kq/platform/temp_dir.h"
#include "kq/platform/unique_fd.h"

namespace kq::platform {
namespace {

using namespace testing;

constexpr ElfMachine kX86_64{ELFCLASS64, ELFDATA2LSB, EM_X86_64};
const std::string kFormat = "Exec format error (os error 8)";
const std::string kRelative(kRelativeInterpreter);
const std::string kIndirect(kIndirectInterpreter);
constexpr std::uint64_t kTop = kX86_64Top;

std::string check(const std::string& image, const ElfMachine& expected = kX86_64) {
  return text_of(check_elf_image(as_bytes(image), image.size(), expected));
}

// A real program of this machine, loaded by an absolute interpreter.
std::string system_program() { return read_test_file("/bin/true").value_or(""); }

TEST(ElfImage, JudgesTheProgramHeadersAgainstTheFileAndTheMachine) {
  ASSERT_EQ(host_elf_machine(), kX86_64) << "the crafted images are of x86-64";
  const std::string real = system_program();
  ASSERT_GT(real.size(), 4096u);
  std::string relative_real = real;
  const std::size_t slash = relative_real.find("/lib64/ld-linux");
  ASSERT_NE(slash, std::string::npos);
  relative_real[slash] = 'x';

  struct Case {
    std::string what;
    std::string image;
    std::string text;
  };
  const CraftedElf pie = crafted_static_pie();
  // The kernel's own verdict on images of these rules, started and refused, is shown by
  // elf_image_kernel_test.cpp.
  const CraftedElf fixed = changed(pie, [](auto& e) {
    e.type = ET_EXEC;
    e.segments[0].address = e.entry_point = 0x400000;
  });
  const Case cases[] = {
      {"a system program, its interpreter absolute", real, "ok"},
      {"a static-pie", pie.bytes(), "ok"},
      {"an executable of fixed addresses", changed(pie, [](auto& e) { e.type = ET_EXEC; }).bytes(), "ok"},
      {"an absolute interpreter", crafted_dynamic("/lib64/ld-linux-x86-64.so.2").bytes(), "ok"},
      {"an interpreter beside the program", crafted_dynamic("velquor-client.exe").bytes(), kRelative},
      {"an interpreter below the working directory", crafted_dynamic("./lib/ld.so").bytes(), kRelative},
      {"a system program whose interpreter is made relative", relative_real, kRelative},
      {"truncated at 20 bytes", real.substr(0, 20), kFormat},
      {"truncated at 64 bytes", real.substr(0, 64), kFormat},
      {"truncated at 4,096 bytes", real.substr(0, 4096), kFormat},
      {"no program headers", changed(pie, [](auto& e) { e.segments.clear(); }).bytes(), kFormat},
      {"another machine", changed(pie, [](auto& e) { e.machine = EM_AARCH64; }).bytes(), kFormat},
      {"another class", changed(pie, [](auto& e) { e.elf_class = ELFCLASS32; }).bytes(), kFormat},
      {"another byte order", changed(pie, [](auto& e) { e.byte_order = ELFDATA2MSB; }).bytes(), kFormat},
      {"an unknown ELF version", changed(pie, [](auto& e) { e.version = 2; }).bytes(), kFormat},
      {"an object file", changed(pie, [](auto& e) { e.type = ET_REL; }).bytes(), kFormat},
      {"a core file", changed(pie, [](auto& e) { e.type = ET_CORE; }).bytes(), kFormat},
      {"program headers of another size", changed(pie, [](auto& e) { e.phentsize = 32; }).bytes(), kFormat},
      {"a table that runs past the end",
       changed(pie, [](auto& e) { e.phoff = 4096 - sizeof(Elf64_Phdr) / 2; }).bytes(), kFormat},
      {"a table offset that wraps around",
       changed(pie, [](auto& e) { e.phoff = UINT64_MAX - 8; }).bytes(), kFormat},
      {"a table beyond the bytes read",
       changed(crafted_static_pie(kElfImageHeadBytes + 4096),
               [](auto& e) { e.phoff = kElfImageHeadBytes; })
           .bytes(),
       kFormat},
      {"no loadable segment",
       changed(pie, [](auto& e) { e.segments = {ElfSegment{PT_NOTE, 0, 64}}; }).bytes(), kFormat},
      {"a segment past the end of the file",
       changed(pie, [](auto& e) { e.segments.push_back(ElfSegment{PT_LOAD, 4096, 1}); }).bytes(),
       kFormat},
      {"a segment whose end wraps around",
       changed(pie, [](auto& e) { e.segments.push_back(ElfSegment{PT_LOAD, 16, UINT64_MAX}); })
           .bytes(),
       kFormat},
      {"an interpreter name past the end of the file",
       changed(crafted_dynamic("/lib/ld.so"),
               [](auto& e) { e.segments.push_back(ElfSegment{PT_INTERP, 4090, 16}); })
           .bytes(),
       kFormat},
      {"an empty interpreter name", crafted_dynamic("").bytes(), kFormat},
      {"an interpreter name of 4,097 bytes", crafted_dynamic(padded_path("/lib/ld.so", 4097), 16384).bytes(),
       kFormat},

      {"an interpreter in the working directory", crafted_dynamic("/proc/self/cwd/x").bytes(), kIndirect},
      {"an interpreter in the thread's working directory",
       crafted_dynamic("/proc/thread-self/cwd/x").bytes(), kIndirect},
      {"an interpreter behind a descriptor", crafted_dynamic("/dev/fd/3").bytes(), kIndirect},
      {"an interpreter in /proc after empty components", crafted_dynamic("//proc/1/cwd/x").bytes(),
       kIndirect},
      {"an interpreter with a .. component", crafted_dynamic("/lib/../x").bytes(), kIndirect},
      {"an interpreter into /proc through ..", crafted_dynamic("/usr/../proc/self/cwd/x").bytes(),
       kIndirect},
      {"an interpreter with a . component", crafted_dynamic("/lib/./x").bytes(), kIndirect},
      {"an interpreter with empty components", crafted_dynamic("//lib64//ld.so").bytes(), "ok"},
      {"an interpreter in directories named proc and dev", crafted_dynamic("/opt/proc/dev/ld.so").bytes(),
       "ok"},
      {"an interpreter read up to its first NUL",
       crafted_dynamic(std::string("/proc/self/cwd/x\0/lib/ld.so", 27)).bytes(), kIndirect},
      {"an interpreter followed by .. after its NUL",
       crafted_dynamic(std::string("/lib/ld.so\0/../x", 16)).bytes(), "ok"},

      {"a table of 74 entries, more than a page",
       changed(crafted_static_pie(8192), [](auto& e) { e.segments.resize(74, {PT_NOTE}); }).bytes(), kFormat},
      {"a segment with more file bytes than memory",
       changed(pie, [](auto& e) { e.segments[0].memory_bytes = 4095; }).bytes(), kFormat},
      {"a segment off its offset's place in the page",
       changed(pie, [](auto& e) { e.segments[0].address = 0x10; }).bytes(), kFormat},
      {"a segment that ends past the top",
       changed(fixed, [](auto& e) {
         e.segments[0].address = e.entry_point = kTop - 4096;
         e.segments[0].memory_bytes = 4097;
       }).bytes(),
       kFormat},
      {"an empty segment at the top",
       changed(fixed, [](auto& e) { e.segments.push_back(ElfSegment{PT_LOAD, 0, 0, kTop, 0}); }).bytes(),
       kFormat},
      {"a segment larger than the address space",
       changed(fixed, [](auto& e) { e.segments[0].memory_bytes = kTop + 1; }).bytes(), kFormat},
      {"position-independent segments that span nothing",
       changed(pie, [](auto& e) { e.segments[0] = ElfSegment{PT_LOAD, 0, 0, 0x1000, 0}; }).bytes(), kFormat},
      {"an executable's entry at the top", changed(fixed, [](auto& e) { e.entry_point = kTop; }).bytes(),
       kFormat},
      {"an entry a whole address space past the first page",
       changed(pie, [](auto& e) { e.entry_point = kTop; }).bytes(), kFormat},
      {"an entry before the first page that the topmost place brings back",
       changed(pie, [](auto& e) { e.entry_point = 0 - (kTop - 4096); }).bytes(), "ok"},
      {"an entry further before it", changed(pie, [](auto& e) { e.entry_point = 0 - (kTop - 4095); }).bytes(),
       kFormat},
      {"a first segment without file bytes off a page boundary",
       with_empty_first_segment(pie, 0x10).bytes(), kFormat},
      {"a first segment without file bytes on a page boundary",
       with_empty_first_segment(pie, 0x1000).bytes(), "ok"},
      {"a script", std::string("#!/bin/sh\nexec /bin/true\n"), kFormat},
      {"an empty file", std::string(), kFormat},
  };
  for (const Case& c : cases) EXPECT_EQ(check(c.image), c.text) << c.what;

  // An interpreter name that does not end in its NUL.
  std::string unterminated = crafted_dynamic("/lib/ld.so").bytes();
  const std::size_t end = unterminated.find("/lib/ld.so") + std::string("/lib/ld.so").size();
  unterminated[end] = 'x';
  EXPECT_EQ(check(unterminated), kFormat);

  // The machine is the expected one, not this program's.
  const std::string aarch64 = changed(pie, [](auto& e) { e.machine = EM_AARCH64; }).bytes();
  EXPECT_EQ(check(aarch64, ElfMachine{ELFCLASS64, ELFDATA2LSB, EM_AARCH64}), "ok");
  EXPECT_EQ(check(pie.bytes(), ElfMachine{ELFCLASS64, ELFDATA2LSB, EM_AARCH64}), kFormat);
  // So is its address space: 128 TiB bounds the addresses of x86-64 alone.
  const std::string high = changed(pie, [](auto& e) {
    e.machine = EM_AARCH64;
    e.segments[0].address = std::uint64_t{1} << 47;
  }).bytes();
  EXPECT_EQ(check(high, ElfMachine{ELFCLASS64, ELFDATA2LSB, EM_AARCH64}), "ok");
}

// The interpreter named is the one the kernel opens: the first PT_INTERP's name, up to its first
// NUL.
TEST(ElfImage, NamesTheInterpreterTheKernelOpens) {
  const auto interpreter = [](const std::string& image) {
    const auto named = elf_interpreter(as_bytes(image), image.size(), kX86_64);
    if (!named) return named.error().text();
    return named->value_or("none");
  };
  EXPECT_EQ(interpreter(crafted_dynamic("/lib64/ld-linux-x86-64.so.2").bytes()),
            "/lib64/ld-linux-x86-64.so.2");
  EXPECT_EQ(interpreter(crafted_dynamic(std::string("/lib/ld.so\0/../x", 16)).bytes()), "/lib/ld.so");
  // A second PT_INTERP names "/ld.so", the end of the first one's name (after the table of 3).
  const std::string second = changed(crafted_dynamic("/lib/ld.so"), [](auto& e) {
    e.segments.push_back(ElfSegment{PT_INTERP, sizeof(Elf64_Ehdr) + 3 * sizeof(Elf64_Phdr) + 4, 7});
  }).bytes();
  EXPECT_EQ(interpreter(second), "/lib/ld.so");
  EXPECT_EQ(interpreter(crafted_static_pie().bytes()), "none");
  EXPECT_EQ(interpreter(crafted_dynamic("/dev/fd/3").bytes()), kIndirect);
}

// Through a descriptor, a program larger than the bytes read is judged by its whole length:
// its segments lie beyond the first bytes, inside the file.
TEST(ElfImage, AnOpenProgramIsJudgedByItsLength) {
  const UniqueFd self(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(self);
  ASSERT_GT(::lseek(self.get(), 0, SEEK_END), static_cast<off_t>(kElfImageHeadBytes));
  ASSERT_EQ(::lseek(self.get(), 5, SEEK_SET), 5);
  EXPECT_EQ(text_of(check_native_program(self.get(), host_elf_machine())), "ok");
  EXPECT_EQ(::lseek(self.get(), 0, SEEK_CUR), 5);

  // The same program cut just past the bytes read: its segments now end outside the file.
  std::string cut(kElfImageHeadBytes + 1, '\0');
  ASSERT_EQ(::pread(self.get(), cut.data(), cut.size(), 0), static_cast<ssize_t>(cut.size()));
  testing::TempDir dir;
  testing::write_test_file(dir / "cut", cut);
  const UniqueFd truncated(::open((dir / "cut").c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(text_of(check_native_program(truncated.get(), host_elf_machine())), kFormat);
}

}  // namespace
}  // namespace kq::platform
