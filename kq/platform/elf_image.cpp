#include "kq/platform/elf_image.h"

#include <elf.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <string>

#include "kq/base/error_text.h"

namespace kq::platform {
namespace {

// The refusal execve would give.
auto exec_error() { return fail(os_error(ENOEXEC)); }

// Unsigned fields of either width in the file's own byte order, read from bytes the caller has
// proven to be there.
class Fields {
 public:
  Fields(ByteView bytes, bool little) : bytes_(bytes), little_(little) {}

  std::uint64_t at(std::size_t offset, std::size_t width) const {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      const std::uint64_t byte = bytes_[offset + (little_ ? width - 1 - i : i)];
      value = (value << 8) | byte;
    }
    return value;
  }

 private:
  ByteView bytes_;
  bool little_;
};

// Where the fields read below lie in the header and in each program header of one class.
struct Layout {
  std::size_t header_bytes;
  std::size_t word;  // the width of offsets and sizes
  std::size_t phoff;
  std::size_t phentsize;
  std::size_t phnum;
  std::size_t entry_bytes;
  std::size_t p_type;
  std::size_t p_offset;
  std::size_t p_filesz;
};

constexpr Layout kLayout32{sizeof(Elf32_Ehdr),           4,
                           offsetof(Elf32_Ehdr, e_phoff), offsetof(Elf32_Ehdr, e_phentsize),
                           offsetof(Elf32_Ehdr, e_phnum), sizeof(Elf32_Phdr),
                           offsetof(Elf32_Phdr, p_type),  offsetof(Elf32_Phdr, p_offset),
                           offsetof(Elf32_Phdr, p_filesz)};
constexpr Layout kLayout64{sizeof(Elf64_Ehdr),           8,
                           offsetof(Elf64_Ehdr, e_phoff), offsetof(Elf64_Ehdr, e_phentsize),
                           offsetof(Elf64_Ehdr, e_phnum), sizeof(Elf64_Phdr),
                           offsetof(Elf64_Phdr, p_type),  offsetof(Elf64_Phdr, p_offset),
                           offsetof(Elf64_Phdr, p_filesz)};

// e_type and e_machine lie at the same place in both classes.
static_assert(offsetof(Elf32_Ehdr, e_type) == offsetof(Elf64_Ehdr, e_type));
static_assert(offsetof(Elf32_Ehdr, e_machine) == offsetof(Elf64_Ehdr, e_machine));

// Whether [offset, offset + length) lies within the first `size` bytes, without overflow.
bool inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return offset <= size && length <= size - offset;
}

}  // namespace

ElfMachine host_elf_machine() {
#if defined(__x86_64__)
  constexpr std::uint16_t machine = EM_X86_64;
#elif defined(__aarch64__)
  constexpr std::uint16_t machine = EM_AARCH64;
#elif defined(__i386__)
  constexpr std::uint16_t machine = EM_386;
#elif defined(__arm__)
  constexpr std::uint16_t machine = EM_ARM;
#elif defined(__riscv)
  constexpr std::uint16_t machine = EM_RISCV;
#elif defined(__powerpc64__)
  constexpr std::uint16_t machine = EM_PPC64;
#elif defined(__s390x__)
  constexpr std::uint16_t machine = EM_S390;
#else
#error "the ELF machine of this architecture is not listed"
#endif
  return ElfMachine{
      .elf_class = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32,
      .byte_order = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB,
      .machine = machine};
}

namespace {

// check_elf_image, also giving the name of the first PT_INTERP (empty: none).
Result<std::string> judge_elf_image(ByteView head, std::uint64_t file_bytes,
                                    const ElfMachine& expected) {
  // Never more than the file, nor than the bound.
  head = head.first(static_cast<std::size_t>(
      std::min<std::uint64_t>({head.size(), file_bytes, kElfImageHeadBytes})));
  if (head.size() < EI_NIDENT || !std::equal(head.begin(), head.begin() + SELFMAG, ELFMAG)) {
    return exec_error();
  }
  const std::uint8_t elf_class = head[EI_CLASS];
  const std::uint8_t byte_order = head[EI_DATA];
  if ((elf_class != ELFCLASS32 && elf_class != ELFCLASS64) ||
      (byte_order != ELFDATA2LSB && byte_order != ELFDATA2MSB) || head[EI_VERSION] != EV_CURRENT) {
    return exec_error();
  }
  const Layout& layout = elf_class == ELFCLASS64 ? kLayout64 : kLayout32;
  if (head.size() < layout.header_bytes) return exec_error();
  const Fields header(head, byte_order == ELFDATA2LSB);
  const std::uint64_t type = header.at(offsetof(Elf64_Ehdr, e_type), 2);
  if (type != ET_EXEC && type != ET_DYN) return exec_error();
  const ElfMachine found{elf_class, byte_order,
                         static_cast<std::uint16_t>(header.at(offsetof(Elf64_Ehdr, e_machine), 2))};
  if (found != expected) return exec_error();

  const std::uint64_t phoff = header.at(layout.phoff, layout.word);
  const std::uint64_t phnum = header.at(layout.phnum, 2);
  if (header.at(layout.phentsize, 2) != layout.entry_bytes || phnum == 0 ||
      !inside(phoff, phnum * layout.entry_bytes, head.size())) {
    return exec_error();
  }
  bool loads = false;
  std::string interpreter;
  for (std::uint64_t i = 0; i < phnum; ++i) {
    const Fields entry(head.subspan(static_cast<std::size_t>(phoff + i * layout.entry_bytes)),
                       byte_order == ELFDATA2LSB);
    const std::uint64_t kind = entry.at(layout.p_type, 4);
    const std::uint64_t offset = entry.at(layout.p_offset, layout.word);
    const std::uint64_t bytes = entry.at(layout.p_filesz, layout.word);
    if (kind == PT_LOAD) {
      // The kernel maps a segment beyond the end of the file all the same; the program then
      // dies on its first touch of it.
      if (!inside(offset, bytes, file_bytes)) return exec_error();
      loads = true;
    } else if (kind == PT_INTERP) {
      if (bytes < 2 || !inside(offset, bytes, head.size())) return exec_error();
      const ByteView path = head.subspan(static_cast<std::size_t>(offset),
                                         static_cast<std::size_t>(bytes));
      if (path.back() != 0) return exec_error();
      // The kernel opens a relative name from the working directory of the process.
      if (path.front() != '/') return fail(std::string(kRelativeInterpreter));
      if (interpreter.empty()) {
        interpreter.assign(reinterpret_cast<const char*>(path.data()), path.size() - 1);
      }
    }
  }
  if (!loads) return exec_error();
  return interpreter;
}

}  // namespace

Status check_elf_image(ByteView head, std::uint64_t file_bytes, const ElfMachine& expected) {
  KQ_TRY(judge_elf_image(head, file_bytes, expected));
  return ok();
}

Result<std::optional<std::string>> elf_interpreter(ByteView head, std::uint64_t file_bytes,
                                                   const ElfMachine& expected) {
  std::string interpreter = KQ_TRY(judge_elf_image(head, file_bytes, expected));
  if (interpreter.empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(interpreter));
}

}  // namespace kq::platform
