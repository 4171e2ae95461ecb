// Whether execve could run a file, told before any process is forked for it.
#pragma once

#include <string>

#include "kq/base/error.h"

namespace kq::platform {

// Success when `path` names a file this process may execute (execute permission for this
// process, on a file system that allows execution) that is either an ELF executable or shared
// object of this machine's class, byte order and architecture, or a script whose "#!" line names
// an interpreter that passes the same test (at most five scripts in a chain). A relative
// interpreter is looked for under `working_directory`, where the process will run. Fails with the
// OS error text that execve would give: "Permission denied (os error 13)" for a file that may not
// be executed, "Exec format error (os error 8)" for one of another format or machine, "No such file
// or directory (os error 2)" for a missing interpreter, and the text of a failing call.
Status check_runnable_image(const std::string& path, const std::string& working_directory);

}  // namespace kq::platform
