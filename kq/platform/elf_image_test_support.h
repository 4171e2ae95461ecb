// ELF images written byte by byte for tests: a header and program headers of one's choosing,
// for the checks that judge a program by them. Test code only.
#pragma once

#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace kq::platform::testing {

struct ElfSegment {
  std::uint32_t type = PT_LOAD;
  std::uint64_t offset = 0;
  std::uint64_t file_bytes = 0;
  std::uint64_t address = 0;                                 // p_vaddr
  std::optional<std::uint64_t> memory_bytes = std::nullopt;  // p_memsz; unset: file_bytes
};

// A 64-bit image: the header at 0, its program header table at `phoff`, then the
// interpreter's name (when there is one, with its PT_INTERP first in the table), zeros to
// `file_bytes`. Fields left unset take the values of a well-formed little-endian image.
struct CraftedElf {
  std::uint8_t elf_class = ELFCLASS64;
  std::uint8_t byte_order = ELFDATA2LSB;
  std::uint8_t version = EV_CURRENT;
  std::uint16_t type = ET_DYN;
  std::uint16_t machine = EM_X86_64;
  std::uint64_t entry_point = 0;  // e_entry
  std::uint64_t phoff = sizeof(Elf64_Ehdr);
  std::uint16_t phentsize = sizeof(Elf64_Phdr);
  std::optional<std::uint16_t> phnum;  // unset: the segments' count
  std::vector<ElfSegment> segments;
  std::optional<std::string> interpreter;  // written with its NUL
  std::uint64_t file_bytes = 4096;

  // The bytes, little-endian whatever `byte_order` says.
  std::string bytes() const {
    std::vector<ElfSegment> table = segments;
    std::string name;
    if (interpreter) {
      name = *interpreter + '\0';
      const std::uint64_t at = phoff + (table.size() + 1) * sizeof(Elf64_Phdr);
      table.insert(table.begin(), ElfSegment{PT_INTERP, at, name.size()});
    }
    std::string out(file_bytes, '\0');
    // What falls past the end of the file is cut off, as a truncated file loses it.
    const auto put = [&](std::uint64_t at, const void* data, std::size_t n) {
      if (at >= out.size()) return;
      const std::size_t kept = std::min<std::size_t>(n, out.size() - at);
      out.replace(at, kept, static_cast<const char*>(data), kept);
    };
    Elf64_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = elf_class;
    header.e_ident[EI_DATA] = byte_order;
    header.e_ident[EI_VERSION] = version;
    header.e_type = type;
    header.e_machine = machine;
    header.e_version = EV_CURRENT;
    header.e_entry = entry_point;
    header.e_phoff = phoff;
    header.e_ehsize = sizeof(Elf64_Ehdr);
    header.e_phentsize = phentsize;
    header.e_phnum = phnum.value_or(static_cast<std::uint16_t>(table.size()));
    put(0, &header, sizeof header);
    for (std::size_t i = 0; i < table.size(); ++i) {
      Elf64_Phdr entry{};
      entry.p_type = table[i].type;
      entry.p_flags = PF_R;
      entry.p_offset = table[i].offset;
      entry.p_vaddr = table[i].address;
      entry.p_filesz = table[i].file_bytes;
      entry.p_memsz = table[i].memory_bytes.value_or(table[i].file_bytes);
      entry.p_align = 4096;
      put(phoff + i * sizeof entry, &entry, sizeof entry);
    }
    if (interpreter) put(table.front().offset, name.data(), name.size());
    return out;
  }
};

// A static position-independent program: one segment that maps the whole file, no
// interpreter.
inline CraftedElf crafted_static_pie(std::uint64_t file_bytes = 4096) {
  CraftedElf image;
  image.file_bytes = file_bytes;
  image.segments = {ElfSegment{PT_LOAD, 0, file_bytes}};
  return image;
}

// The same program loaded by the interpreter `path`.
inline CraftedElf crafted_dynamic(std::string path, std::uint64_t file_bytes = 4096) {
  CraftedElf image = crafted_static_pie(file_bytes);
  image.interpreter = std::move(path);
  return image;
}

// `image` with `change` made to it.
inline CraftedElf changed(CraftedElf image, auto change) {
  change(image);
  return image;
}

// `image` (of one segment) with a segment of no file bytes and 256 of memory at `address` first in
// its table, and its segment moved to 0x2000.
inline CraftedElf with_empty_first_segment(CraftedElf image, std::uint64_t address) {
  image.segments.front().address = 0x2000;
  image.segments.insert(image.segments.begin(), ElfSegment{PT_LOAD, 0, 0, address, 256});
  return image;
}

// The first address an x86-64 process cannot have with 4-level page tables, which every x86-64
// kernel gives it.
inline constexpr std::uint64_t kX86_64Top = (std::uint64_t{1} << 47) - 4096;

// The absolute `path` made `bytes` long with its NUL by leading slashes, which the kernel reads
// as one.
inline std::string padded_path(const std::string& path, std::size_t bytes) {
  return std::string(bytes - 1 - path.size(), '/') + path;
}

}  // namespace kq::platform::testing
