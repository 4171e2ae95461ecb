// Where the interpreter that a program names resolves. The kernel maps a program's interpreter
// beside it at the exec and runs it first; unlike the program's own image, the interpreter's file
// stays writable while it runs, so a program whose interpreter is a file of the installation
// would run code that no proof covers and that anyone who may write the installation can change.
#pragma once

#include <filesystem>
#include <string_view>

#include "kq/base/error.h"

namespace kq::platform {

// The refusal of a program whose interpreter is a file below the installation root.
inline constexpr std::string_view kInterpreterInside =
    "program interpreter inside the installation";

// Success when the interpreter `name` (the path a program's PT_INTERP names) is no file below
// `root`, resolved as the kernel resolves it for an exec that this process makes: the name is
// opened, every link followed, and the kernel's canonical path of what was opened (the link
// /proc/self/fd/N) is compared with the canonical path of `root`, component by component. A name
// that names nothing (ENOENT) does not resolve below the root: the exec will fail as the kernel
// finds nothing there. Fails with kInterpreterInside for a file below the root, and for one whose
// canonical path the kernel does not tell (removed meanwhile); with the OS error text when the
// root cannot be resolved or the name fails to resolve otherwise (ENOTDIR, ELOOP, EACCES ...).
//
// The resolution is this process's: a name that leads through its own state (/proc/self,
// /dev/fd) resolves for the exec of a child from the child's state, its working directory and
// its descriptors, and a link may change before the exec. What the kernel mapped at the exec is
// judged by check_mapped_files (mapped_files.h).
Status check_interpreter_outside(std::string_view name, const std::filesystem::path& root);

// Whether `path`, the kernel's name of an open or mapped file (the target of /proc/self/fd/N, the
// path of a maps line), tells a place outside `canonical_root`: an absolute path that lies
// outside it, component by component. A file removed since it was opened is named by its old
// path and " (deleted)": where it lay is no longer told.
bool names_place_outside(const std::string& path, const std::filesystem::path& canonical_root);

}  // namespace kq::platform
