// One entry of the installer inventory checked against the file it names.
#pragma once

#include <filesystem>
#include <string_view>

#include "kq/base/error.h"
#include "kq/release/records/package_manifest.h"

namespace kq::release::installation {

// The entry's rules, then its file under `root`: a package path ("package path grammar" ...),
// a digest text ("public digest grammar"), "installer inventory scope/order" for a path that
// does not sort strictly after `previous_path`, lies neither under seed/ nor is a root-level
// ".dll", or a length above 4 GiB; then the file must be ordinary and exactly as long as
// declared (the errors of hash_ordinary_file) and hash to the declared digest ("installer-owned
// file changed").
Status check_inventory_entry(const std::filesystem::path& root, const Entry& entry,
                             std::string_view previous_path);

}  // namespace kq::release::installation
