// Scans of the system's process list for processes that must not be running: any process of
// the product before an uninstall, and any process whose executable lies under a release
// directory about to be deleted.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kq/base/error.h"

namespace kq::release::runtime {

// The product's executable names, as the guard compares them (lower case).
inline constexpr std::string_view kProductExecutables[] = {
    "velquor-client.exe", "velquor-launcher.exe", "velquor-bootstrap.exe",
    "velquor-update-helper.exe"};

// Success when no process of the product but this one runs. Executable names match
// case-insensitively in ASCII. Fails with "close all Velquor clients before uninstall" while
// one runs, "native process custody unknown; uninstall refused" when one can be neither opened
// nor shown to be gone, "process enumeration incomplete" when the walk breaks off, and the OS
// error text when the process list cannot be read at all.
Status guard_uninstall_processes();

// For each declared file path (components separated by "/" or "\"), its final component with
// ASCII letters lower-cased; paths without a final name or whose name is not UTF-8 are left out.
std::vector<std::string> lowercase_utf8_names(std::span<const std::string> declared_paths);

// Success when no running process has its executable under `retiring_directory`. Only
// processes whose executable name is one of the release's declared file names are examined;
// the decision rests on the canonical image path, compared component by component, so a
// process of the same name elsewhere, or in a sibling directory whose name merely begins the
// same, does not count. A directory that can no longer be read is resolved through its parent.
// Texts: "retire parent", "retire directory", "retiring process identity unknown", "retiring
// process liveness unknown", "process path encoding", "retiring executable remains live",
// "retiring process path unknown", "retiring process enumeration incomplete", and OS error
// texts of the process list and of canonicalisation.
Status scan_retiring_processes(const std::string& retiring_directory,
                               std::span<const std::string> declared_paths);

}  // namespace kq::release::runtime
