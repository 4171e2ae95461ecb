// The release's launcher as a program: the machine a release's platform runs on, and whether a
// launcher is a program of it that the kernel maps whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/platform/elf_image.h"
#include "kq/release/records/package_manifest.h"

namespace kq::release::package {

// The machine whose programs a release of `platform` carries: "windows-x86_64" releases run
// as x86-64 ELF programs (64-bit, little-endian). Any other platform fails with "platform
// without a program machine".
Result<platform::ElfMachine> platform_machine(std::string_view platform);

// A launcher of `bytes` bytes whose first bytes are `head` (at least
// min(bytes, platform::kElfImageHeadBytes) of them) against `platform`: the texts of
// platform_machine and platform::check_elf_image.
Status check_launcher_image(ByteView head, std::uint64_t bytes, std::string_view platform);

// The same for the open launcher file `launcher`, read through that descriptor.
Status check_launcher_file(int launcher, std::string_view platform);

// The same, and then, for a launcher of the installation at `root`, where the interpreter it
// names resolves: the text of platform::check_interpreter_outside (kInterpreterInside for one
// below the root).
Status check_launcher_file(int launcher, std::string_view platform,
                           const std::filesystem::path& root);

// The launcher a manifest declares, judged by `head`, the first bytes of its file in the
// package read in the pass that hashed it: "velquor-launcher.exe: " before the text of
// check_launcher_image. A manifest that declares no launcher is left to the manifest policy.
Status check_package_launcher(const Manifest& manifest, ByteView head);

// The same for a release admitted into the installation at `root`, with its interpreter judged
// too: "velquor-launcher.exe: " before the text of platform::check_interpreter_outside as well.
Status check_package_launcher(const Manifest& manifest, ByteView head,
                              const std::filesystem::path& root);

}  // namespace kq::release::package
