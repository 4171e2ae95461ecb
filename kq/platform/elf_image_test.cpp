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

using testing::crafted_dynamic;
using testing::crafted_static_pie;
using testing::CraftedElf;
using testing::ElfSegment;
using testing::read_test_file;
using testing::text_of;

constexpr ElfMachine kX86_64{ELFCLASS64, ELFDATA2LSB, EM_X86_64};
const std::string kFormat = "Exec format error (os error 8)";
const std::string kRelative(kRelativeInterpreter);

std::string check(const std::string& image, const ElfMachine& expected = kX86_64) {
  return text_of(check_elf_image(as_bytes(image), image.size(), expected));
}

CraftedElf changed(CraftedElf image, auto change) {
  change(image);
  return image;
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
