// The predecessor roots of a traversal era: parts of the presentation (the art sections, the
// forge, a region, the inn doors, a climb era's floors) that are either retained unchanged or
// adopted, for the first time and only in the era that adds water, with exactly one provenance
// entry naming every file the root brings by its digest and every placement by its id. Each
// check answers whether the difference in its root is allowed; the caller owns the message.
#pragma once

#include <cstdint>
#include <span>

#include "kq/base/error.h"
#include "kq/content/chain/embedded_documents.h"
#include "kq/content/manifest/content_manifest.h"
#include "kq/content/traversal/traversal_identity.h"
#include "kq/content/traversal/traversal_records.h"
#include "kq/content/workday_era/workday_doors.h"
#include "kq/content/world/physical.h"

namespace kq::content::traversal {

bool check_bow_root(const Manifest& before, const Manifest& after, bool adoption, const Selection& s);
bool check_rest_root(const Manifest& before, const Manifest& after, bool adoption, const Selection& s);
bool check_fishing_root(const Manifest& before, const Manifest& after, bool adoption,
                        const Selection& s);
bool check_fields_root(const Manifest& before, const Manifest& after, bool adoption,
                       const Selection& s);
bool check_forge_root(const Manifest& before, const Manifest& after, bool adoption,
                      const Selection& s);
bool check_jory_root(const Manifest& before, const Manifest& after, bool adoption, const Selection& s);
// The needs adoption ties the cup to the compiled-in fields and needs documents; a load error of
// either makes it fail (the error is the registry's to keep).
bool check_needs_root(const Manifest& before, const Manifest& after, bool adoption,
                      const Selection& s, EmbeddedDocuments& documents);
// The tabletop adoption turns the compiled-in tables' dressed placements into bare tables; a
// load error of the tables, and an error of the tabletop art check, make it fail.
bool check_tabletop_root(const Manifest& before, const Manifest& after, bool adoption,
                         const Selection& s, const Constants& constants,
                         EmbeddedDocuments& documents);
// An error only from the doors writer.
Result<bool> check_inn_doors_root(const workday::Doors& before, const workday::Doors& after,
                                  bool adoption, const Selection& s);
bool check_region_root(const Manifest& before, const Manifest& after, const Physical& before_physical,
                       const Physical& after_physical, bool adoption, const Selection& s);

// A climb era's appended floors, range by range: plain supports, or supports that lie exactly on
// one of the predecessor's solids. "climb era support is not over held solids".
Status check_climb_append(std::span<const Triangle> held_solids, std::uint64_t held_solid_count,
                          std::span<const Triangle> new_floors, std::uint64_t new_floor_count,
                          std::uint64_t kept_floors, const Selection& s);

// The placement counts of the forge and fields blocks that other roots read: the length of the
// single entry's `placements` array, else 0.
std::uint64_t fields_block_size(const Selection& s);
std::uint64_t forge_block_size(const Selection& s);

}  // namespace kq::content::traversal
