// The rules a physical record must meet before any era check relies on it: its schema version,
// climb faces and water (version 3 only), its numbers, the spawn inside the domain and a bounded
// reservation of the 2000 mm grid by its triangles.
#pragma once

#include <filesystem>
#include <string_view>

#include "kq/base/error.h"
#include "kq/content/chain/file_pin.h"
#include "kq/content/world/physical.h"

namespace kq::content {

bool match_physical_schema(std::string_view schema);

// The whole rule set; the first broken rule is reported.
Status check_physical_era(const Physical& physical);

// Reads one whole physical document and checks it with check_physical_era: the first error of
// the two.
Result<Physical> read_physical_era(std::string_view bytes);
// The physical record that `pin` names below `root`, reserved (reserve_pinned_asset) and read
// with read_physical_era, in that order and with their errors. Within a walk, what was made
// ahead of it is taken instead: from the file in exactly the state it was read in ahead, or
// from exactly the bytes the reservation read.
Result<Physical> reserve_physical_record(const std::filesystem::path& root, const FilePin& pin);
// The version-dependent part: water and climb faces.
Status check_physical_rules(const Physical& physical);

}  // namespace kq::content
