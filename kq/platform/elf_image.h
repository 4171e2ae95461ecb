// Whether the first bytes of a file describe an ELF program that the kernel maps whole by
// itself and starts: its header, its program header table and its interpreter's name, judged by
// the rules of the ELF loader of the machine it must run on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kq/base/bytes.h"
#include "kq/base/error.h"

namespace kq::platform {

// The machine an ELF program is built for: its class, byte order and architecture, as the
// identification and e_machine fields name them (ELFCLASS64, ELFDATA2LSB, EM_X86_64, ...).
struct ElfMachine {
  std::uint8_t elf_class = 0;
  std::uint8_t byte_order = 0;
  std::uint16_t machine = 0;
  friend bool operator==(const ElfMachine&, const ElfMachine&) = default;
};

// The machine this program runs on, the one the kernel here runs programs of.
ElfMachine host_elf_machine();

// How much of a file check_elf_image reads at most: the ELF header, the program header table
// and the interpreter's name must all lie within these first bytes.
inline constexpr std::size_t kElfImageHeadBytes = 65536;

// The refusal of a program the kernel would start but that must not run: its interpreter would
// be opened relative to the working directory, a file that nothing proves.
inline constexpr std::string_view kRelativeInterpreter = "program interpreter not absolute";

// The same for an interpreter whose absolute name the kernel resolves from the process itself,
// or that means another file than it reads: one in /proc or /dev (/proc/self/cwd/..., /dev/fd/N
// lead to the working directory and the descriptors of the process), or one with a "." or ".."
// component.
inline constexpr std::string_view kIndirectInterpreter = "program interpreter not a plain path";

// Success when `head`, the first min(file_bytes, kElfImageHeadBytes) bytes of a file of
// `file_bytes` bytes, begins an ELF executable or shared object of `expected` that the kernel
// of that machine maps whole and starts, as its ELF loader judges it by the file's bytes:
//  - a valid identification (magic, class, byte order, version), e_type ET_EXEC or ET_DYN;
//  - e_phentsize of the class and a program header table of at least one entry, of no more
//    than a page (4 KiB), inside `head`;
//  - every PT_INTERP naming a NUL-terminated path of at most PATH_MAX (4,096) bytes with its
//    NUL, inside `head`;
//  - at least one PT_LOAD, and for every one: its file range inside the file, p_filesz no more
//    than p_memsz, p_vaddr and p_vaddr + p_memsz within the address space (below 128 TiB less
//    a page on x86-64, the class's range elsewhere) and, when it has file bytes, p_offset
//    congruent to p_vaddr modulo the page, as mmap maps it;
//  - an ET_DYN whose loadable segments span at least a byte; and for a program without an
//    interpreter, which starts at its own entry: an ET_EXEC's entry within the address space,
//    an ET_DYN's not so far from its first PT_LOAD's page that it lies beyond the address space
//    wherever the kernel places the program, and that first PT_LOAD with file bytes or on a page
//    boundary (the kernel would place it at the topmost page).
// Rules that depend on more than the bytes (vm.mmap_min_addr, what else the process maps, the
// interpreter's own file) are not judged here. Fails with "Exec format error (os error 8)", as
// the kernel of `expected` refuses it, for a file it would refuse, kill at its exec or could not
// map whole (truncated, no program, a "#!" script, another class, byte order or e_machine);
// with kRelativeInterpreter for an interpreter whose path does not begin with '/', and with
// kIndirectInterpreter for one that is not a plain path (above). The interpreter's path is its
// name up to its first NUL, the one the kernel opens.
Status check_elf_image(ByteView head, std::uint64_t file_bytes, const ElfMachine& expected);

// The interpreter that the program `head` begins names, the one the kernel maps for it (the path
// of its first PT_INTERP, up to its first NUL), or nothing for a program without one;
// the program is judged by check_elf_image first, and its refusals pass through.
Result<std::optional<std::string>> elf_interpreter(ByteView head, std::uint64_t file_bytes,
                                                   const ElfMachine& expected);

}  // namespace kq::platform
