// Deleting a proven cleanup plan, each deletion durable (its parent flushed) and followed by a
// cut point before the next.
#pragma once

#include <filesystem>
#include <string_view>

#include "kq/base/error.h"
#include "kq/release/installation/cleanup_checks.h"
#include "kq/release/installation/installation.h"

namespace kq::release::installation {

// The files in plan order, then the directories from last to first (deepest first, the tree's
// root last); `file_cut` after each file, `directory_cut` after each directory.
Status delete_plan(const Installation& installation, const CleanupPlan& plan,
                   std::string_view file_cut, std::string_view directory_cut);

// Deletes one file and flushes its parent.
Status delete_file_durably(const std::filesystem::path& path);

}  // namespace kq::release::installation
