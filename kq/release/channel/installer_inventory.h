// The installer inventory compiled into the program: the files the installer placed in the
// installation (the seed, and root-level DLLs where a build has them), each with its length and
// SHA-256, so that the uninstaller can prove them unchanged before it removes anything.
#pragma once

#include <cstddef>
#include <string_view>
#include <tuple>
#include <vector>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/json/codec.h"
#include "kq/release/records/package_manifest.h"

namespace kq::release {

inline constexpr std::string_view kInstallerInventorySchema = "velquor.v4.installer-inventory/1";
inline constexpr std::size_t kInstallerInventoryMax = 1048576;
inline constexpr std::size_t kInstallerInventoryMaxFiles = 2048;

struct InstallerInventory {
  std::string schema;
  std::vector<Entry> files;
  friend bool operator==(const InstallerInventory&, const InstallerInventory&) = default;
};

// The document-level checks: "compiled installer inventory absent or excessive" for an empty
// document or one above 1 MiB, the JSON reader's error text, then "compiled installer inventory
// shape" for another schema, a document that is not its own compact serialisation, or a list of
// files outside 1 to 2048 entries. The entries themselves are checked one by one as their files
// are (see the uninstaller).
Result<InstallerInventory> read_installer_inventory(ByteView document);

}  // namespace kq::release

namespace kq::json {

template <>
struct Fields<release::InstallerInventory> {
  using T = release::InstallerInventory;
  static constexpr std::string_view name = "InstallerInventory";
  static constexpr auto list = FieldList{field("schema", &T::schema), field("files", &T::files)};
};

}  // namespace kq::json
