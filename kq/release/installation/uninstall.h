// The uninstaller: proves that it can account for every file and directory under the
// installation root, and only then deletes them in a fixed order, leaving the bootstrap
// executable, uninstall.exe and the installer's root-level DLLs for the installer to remove.
//
// Phase A checks and deletes nothing (beyond finishing a cleanup the state records as pending);
// phase B deletes. A failure in phase B stops at that entry; a later run checks everything
// again and stops at the first expected file that is gone, so an interrupted removal is not
// resumed.
#pragma once

#include <filesystem>

#include "kq/base/bytes.h"
#include "kq/base/error.h"

namespace kq::release::installation {

Status uninstall(const std::filesystem::path& root, ByteView root_metadata, ByteView channel_json,
                 ByteView inventory_json);

}  // namespace kq::release::installation
