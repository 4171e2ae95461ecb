// Whether execve could run a file, told before any process is forked for it.
#pragma once

#include <string>

#include "kq/base/error.h"

namespace kq::platform {

// What kind of image a runnable file is. A script started from a descriptor is read by its
// interpreter through /dev/fd/N (so /proc must be mounted), and that descriptor must stay open
// across the exec, in the interpreter; a binary image needs no descriptor once it runs. Unlike
// a running binary, a running script can still be written.
enum class ImageKind { binary, script };

// Success when the open file `image` is one this process may execute (execute permission for
// this process, on a file system that allows execution) that is either an ELF executable or
// shared object of this machine's class, byte order and architecture, or a script whose "#!"
// line names an interpreter that passes the same test (at most five scripts in a chain). A
// relative interpreter is looked for under the directory `working_directory` (a descriptor),
// where the process will run. The file's offset is left as it was. Fails with the OS error text
// that execve would give: "Permission denied (os error 13)" for a file that may not be
// executed, "Exec format error (os error 8)" for one of another format or machine, "No such
// file or directory (os error 2)" for a missing interpreter, and the text of a failing call.
Result<ImageKind> check_runnable_image(int image, int working_directory);

}  // namespace kq::platform
