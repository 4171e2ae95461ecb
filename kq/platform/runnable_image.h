// Whether execve could run a file as a native program, told before any process is forked for it.
#pragma once

#include <optional>
#include <string>

#include "kq/base/error.h"
#include "kq/platform/elf_image.h"

namespace kq::platform {

// Success when the open file `image` is an ELF program of `expected` that the kernel maps
// whole (check_elf_image over its first bytes and its length, read through this descriptor): a
// program that the kernel maps itself, so that nothing of the file is read by anyone once it
// runs, and a file nobody can write while it does. Anything else fails with the texts of
// check_elf_image, "Exec format error (os error 8)" for a "#!" script among them: its
// interpreter would read the script through a descriptor of its own, lazily and from a file
// that stays writable, after any proof of its bytes. A failing read gives its OS error text.
// The file's offset is left as it was.
Status check_native_program(int image, const ElfMachine& expected);

// The interpreter that the open file `image` names (elf_interpreter over the same bytes as
// check_native_program reads, whose refusals pass through), or nothing for a program without one.
Result<std::optional<std::string>> native_program_interpreter(int image, const ElfMachine& expected);

// Success when the open file `image` is a native program (above) of this machine that this
// process may execute: a regular file with execute permission for this process, on a file
// system that allows execution. Gives the interpreter the program names (native_program_interpreter
// over the bytes the check read), or nothing for a program without one. Fails with the OS error
// text that execve would give: "Permission denied (os error 13)" for a file that may not be
// executed, "Exec format error (os error 8)" for one that is no native program, and the text of a
// failing call; and with the refusals of check_elf_image of a program execve would start but that
// must not run.
Result<std::optional<std::string>> check_runnable_image(int image);

}  // namespace kq::platform
