// Whether execve could run a file as a native program, told before any process is forked for it.
#pragma once

#include <cstddef>

#include "kq/base/bytes.h"
#include "kq/base/error.h"

namespace kq::platform {

// How many of a file's first bytes tell whether it is a native program: the ELF identification,
// then the type and machine fields, which follow it in both classes.
inline constexpr std::size_t kNativeHeadBytes = 20;

// check_native_program over the first bytes of a file (fewer than kNativeHeadBytes when the file
// is shorter), for bytes that are read otherwise than from the file itself.
Status check_native_head(ByteView head);

// Success when the open file `image` begins as an ELF executable or shared object of this
// machine's class, byte order and architecture: a program that the kernel maps itself, so that
// nothing of the file is read by anyone once it runs, and a file nobody can write while it does.
// Anything else fails with "Exec format error (os error 8)", a "#!" script among them: its
// interpreter would read the script through a descriptor of its own, lazily and from a file that
// stays writable, after any proof of its bytes. A failing read gives its OS error text. The
// file's offset is left as it was.
Status check_native_program(int image);

// Success when the open file `image` is a native program (above) that this process may execute:
// a regular file with execute permission for this process, on a file system that allows
// execution. Fails with the OS error text that execve would give: "Permission denied (os error
// 13)" for a file that may not be executed, "Exec format error (os error 8)" for one that is no
// native program, and the text of a failing call.
Status check_runnable_image(int image);

}  // namespace kq::platform
