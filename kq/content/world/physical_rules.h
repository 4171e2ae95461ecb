// The rules a physical record must meet before any era check relies on it: its schema version,
// climb faces and water (version 3 only), its numbers, the spawn inside the domain and a bounded
// reservation of the 2000 mm grid by its triangles.
#pragma once

#include <string_view>

#include "kq/base/error.h"
#include "kq/content/world/physical.h"

namespace kq::content {

bool match_physical_schema(std::string_view schema);

// The whole rule set; the first broken rule is reported.
Status check_physical_era(const Physical& physical);

// Reads one whole physical document and checks it with check_physical_era: the first error of
// the two.
Result<Physical> read_physical_era(std::string_view bytes);
// The same for the record a scene's walk reserved: what was made ahead of it from exactly these
// bytes, when there is one.
Result<Physical> read_physical_era_record(std::string_view bytes);
// The version-dependent part: water and climb faces.
Status check_physical_rules(const Physical& physical);

}  // namespace kq::content
