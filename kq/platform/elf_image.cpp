#include "kq/platform/elf_image.h"

#include <elf.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <ranges>
#include <string>
#include <string_view>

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
  std::size_t word;  // the width of addresses, offsets and sizes
  std::size_t entry_point;
  std::size_t phoff;
  std::size_t phentsize;
  std::size_t phnum;
  std::size_t entry_bytes;
  std::size_t p_type;
  std::size_t p_offset;
  std::size_t p_vaddr;
  std::size_t p_filesz;
  std::size_t p_memsz;
};

constexpr Layout kLayout32{sizeof(Elf32_Ehdr),           4,
                           offsetof(Elf32_Ehdr, e_entry), offsetof(Elf32_Ehdr, e_phoff),
                           offsetof(Elf32_Ehdr, e_phentsize), offsetof(Elf32_Ehdr, e_phnum),
                           sizeof(Elf32_Phdr),            offsetof(Elf32_Phdr, p_type),
                           offsetof(Elf32_Phdr, p_offset), offsetof(Elf32_Phdr, p_vaddr),
                           offsetof(Elf32_Phdr, p_filesz), offsetof(Elf32_Phdr, p_memsz)};
constexpr Layout kLayout64{sizeof(Elf64_Ehdr),           8,
                           offsetof(Elf64_Ehdr, e_entry), offsetof(Elf64_Ehdr, e_phoff),
                           offsetof(Elf64_Ehdr, e_phentsize), offsetof(Elf64_Ehdr, e_phnum),
                           sizeof(Elf64_Phdr),            offsetof(Elf64_Phdr, p_type),
                           offsetof(Elf64_Phdr, p_offset), offsetof(Elf64_Phdr, p_vaddr),
                           offsetof(Elf64_Phdr, p_filesz), offsetof(Elf64_Phdr, p_memsz)};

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

// The addresses the kernel of a machine maps a program into. A release runs on any kernel of its
// machine, so these are the bounds that hold on every one of them: an x86-64 kernel maps pages
// of 4 KiB and gives a process the addresses below 128 TiB less a page (TASK_SIZE with 4-level
// page tables; 5-level ones give more). Of another machine only what no kernel of it exceeds is
// known: no page is smaller than 4 KiB (an offset that matches its address modulo a larger page
// matches it modulo this one too) and no address lies beyond the class's range.
struct AddressSpace {
  std::uint64_t page;
  std::uint64_t top;  // the first address a process cannot have
};

AddressSpace address_space(const ElfMachine& machine) {
  constexpr std::uint64_t page = 4096;
  if (machine.elf_class == ELFCLASS64 && machine.machine == EM_X86_64) {
    return {page, (std::uint64_t{1} << 47) - page};
  }
  return {page, machine.elf_class == ELFCLASS64 ? UINT64_MAX : std::uint64_t{1} << 32};
}

// The longest interpreter name, with its NUL, that the kernel reads (PATH_MAX).
constexpr std::uint64_t kInterpreterNameMax = 4096;

// What the loadable segments of a program add up to, as the kernel lays them out.
struct Loads {
  bool any = false;
  std::uint64_t first_address = 0;  // the first segment's, in table order
  std::uint64_t first_file_bytes = 0;
  std::uint64_t low = UINT64_MAX;  // the lowest page start
  std::uint64_t high = 0;          // the highest end
};

// Whether the kernel maps the loadable segment of `offset`, `file_bytes`, `address` and
// `memory_bytes` whole, without killing the program for it: all its file bytes in the file,
// no more of them than the memory they fill, all of it below the top of the address space, and
// its offset in the file where mmap can map it from, on the page boundary below its address
// (a segment without file bytes is not mapped from the file).
bool loads_whole(std::uint64_t offset, std::uint64_t file_bytes, std::uint64_t address,
                 std::uint64_t memory_bytes, std::uint64_t file_size, const AddressSpace& space) {
  // The kernel maps a segment beyond the end of the file all the same; the program then dies on
  // its first touch of it.
  return inside(offset, file_bytes, file_size) && file_bytes <= memory_bytes &&
         address < space.top && memory_bytes <= space.top - address &&
         (file_bytes == 0 || offset % space.page == address % space.page);
}

// Whether the kernel, having mapped the segments `loads` of a program of `type` whose entry is
// `entry`, starts it: it reserves the span of a position-independent program's segments at once
// (an empty span fails), and it starts a program without an interpreter at its own entry, which
// must lie below the top of the address space.
bool starts(std::uint64_t type, const Loads& loads, bool interpreted, std::uint64_t entry,
            const AddressSpace& space) {
  const std::uint64_t span = loads.high - loads.low;
  if (type == ET_DYN && span == 0) return false;
  if (interpreted) return true;  // it starts at its interpreter's entry
  if (type == ET_EXEC) return entry < space.top;
  // A position-independent program is placed by the page of its first segment's address: at a
  // page P the kernel chooses, with P + span within the top, and its entry moved by P less that
  // page. A first segment without file bytes is placed by the address alone, which off a page
  // boundary is the topmost page of all.
  const std::uint64_t first_page = loads.first_address - loads.first_address % space.page;
  if (loads.first_file_bytes == 0 && first_page != loads.first_address) return false;
  // An entry that far from the first page lands at or above the top wherever P lies, unless the
  // sum wraps around to below it, which takes a P of at least 2^64 - from_first.
  const std::uint64_t from_first = entry - first_page;
  return from_first < space.top || 0 - from_first <= space.top - span;
}

// Whether the interpreter name `name` (absolute) leads every process to the same file: no
// component of it is "." or "..", which make the name mean another file than it reads (through
// "/usr/../proc", a name that does not begin with "/proc" leads there), and it does not lead
// into /proc or /dev, whose entries are what the process itself holds: its working directory
// (/proc/self/cwd, /proc/thread-self/cwd), its descriptors (/dev/fd, /dev/stdin). Empty
// components ("//") are one separator to the kernel, as they are here.
bool plain_path(std::string_view name) {
  bool first = true;
  for (const auto component : std::views::split(name, '/')) {
    const std::string_view part(component.begin(), component.end());
    if (part.empty()) continue;
    if (part == "." || part == "..") return false;
    if (first && (part == "proc" || part == "dev")) return false;
    first = false;
  }
  return true;
}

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
  const AddressSpace space = address_space(expected);

  // The kernel reads the whole table at once: no more than a page of it on older kernels (6.16
  // among them), which a release runs on too, where newer ones take 64 KiB.
  const std::uint64_t phoff = header.at(layout.phoff, layout.word);
  const std::uint64_t phnum = header.at(layout.phnum, 2);
  const std::uint64_t table_bytes = phnum * layout.entry_bytes;
  if (header.at(layout.phentsize, 2) != layout.entry_bytes || phnum == 0 ||
      table_bytes > space.page || !inside(phoff, table_bytes, head.size())) {
    return exec_error();
  }
  Loads loads;
  std::string interpreter;
  for (std::uint64_t i = 0; i < phnum; ++i) {
    const Fields entry(head.subspan(static_cast<std::size_t>(phoff + i * layout.entry_bytes)),
                       byte_order == ELFDATA2LSB);
    const std::uint64_t kind = entry.at(layout.p_type, 4);
    const std::uint64_t offset = entry.at(layout.p_offset, layout.word);
    const std::uint64_t bytes = entry.at(layout.p_filesz, layout.word);
    if (kind == PT_LOAD) {
      const std::uint64_t address = entry.at(layout.p_vaddr, layout.word);
      const std::uint64_t memory = entry.at(layout.p_memsz, layout.word);
      if (!loads_whole(offset, bytes, address, memory, file_bytes, space)) return exec_error();
      if (!loads.any) {
        loads.first_address = address;
        loads.first_file_bytes = bytes;
      }
      loads.any = true;
      loads.low = std::min(loads.low, address - address % space.page);
      loads.high = std::max(loads.high, address + memory);
    } else if (kind == PT_INTERP) {
      if (bytes < 2 || bytes > kInterpreterNameMax || !inside(offset, bytes, head.size())) {
        return exec_error();
      }
      const ByteView path = head.subspan(static_cast<std::size_t>(offset),
                                         static_cast<std::size_t>(bytes));
      if (path.back() != 0) return exec_error();
      // The kernel opens the name up to its first NUL, a relative one from the working
      // directory of the process.
      const std::string_view name(reinterpret_cast<const char*>(path.data()));
      if (!name.starts_with('/')) return fail(std::string(kRelativeInterpreter));
      if (!plain_path(name)) return fail(std::string(kIndirectInterpreter));
      if (interpreter.empty()) interpreter = name;
    }
  }
  if (!loads.any) return exec_error();
  const std::uint64_t entry_point = header.at(layout.entry_point, layout.word);
  if (!starts(type, loads, !interpreter.empty(), entry_point, space)) return exec_error();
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
