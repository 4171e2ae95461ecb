/*
 * Bounds the bytes before parsing them, then returns the record only if its schema, its exact text
 * and its number of files all hold.
 */
#include "kq/release/channel/installer_inventory.h"

namespace kq::release {

Result<InstallerInventory> read_installer_inventory(ByteView document) {
  if (document.empty() || document.size() > kInstallerInventoryMax) {
    return fail("compiled installer inventory absent or excessive");
  }
  const std::string_view text = as_text(document);
  InstallerInventory inventory = KQ_TRY(json::read<InstallerInventory>(text));
  if (inventory.schema != kInstallerInventorySchema) {
    return fail("compiled installer inventory shape");
  }
  // Writing the record back must give the same text, so extra spaces or reordered keys fail
  // although they parse.
  if (!json::writes_as(inventory, text)) return fail("compiled installer inventory shape");
  if (inventory.files.empty() || inventory.files.size() > kInstallerInventoryMaxFiles) {
    return fail("compiled installer inventory shape");
  }
  return inventory;
}

}  // namespace kq::release
