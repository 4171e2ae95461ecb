// Whether the first bytes of a file describe an ELF program that the kernel maps whole by
// itself: its header, its program header table and its interpreter's name, judged against the
// machine it must run on.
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

// Success when `head`, the first min(file_bytes, kElfImageHeadBytes) bytes of a file of
// `file_bytes` bytes, begins an ELF executable or shared object of `expected` that the kernel
// maps whole: a valid identification (magic, class, byte order, version), e_type ET_EXEC or
// ET_DYN, e_phentsize of the class, a program header table that lies inside `head`, every
// PT_LOAD's file range inside the file and at least one of them, and every PT_INTERP naming a
// NUL-terminated path inside `head`. Fails with "Exec format error (os error 8)", as the
// kernel of `expected` refuses it, for a file it would refuse or could not map whole
// (truncated, no program, a "#!" script, another class, byte order or e_machine), and with
// kRelativeInterpreter for an interpreter whose path does not begin with '/'.
Status check_elf_image(ByteView head, std::uint64_t file_bytes, const ElfMachine& expected);

// The interpreter that the program `head` begins names, the one the kernel maps for it (the path
// of its first PT_INTERP, without the terminating NUL), or nothing for a program without one;
// the program is judged by check_elf_image first, and its refusals pass through.
Result<std::optional<std::string>> elf_interpreter(ByteView head, std::uint64_t file_bytes,
                                                   const ElfMachine& expected);

}  // namespace kq::platform
