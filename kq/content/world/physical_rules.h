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
// The version-dependent part: water and climb faces.
Status check_physical_rules(const Physical& physical);

}  // namespace kq::content
