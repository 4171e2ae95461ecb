// The proof that a traversal era changes only what its selection declares: the new content set
// (built from the era's presentation) is compared with its predecessor's along one of four
// paths, chosen by the era's identity row: the general path (the first eras of both branches,
// the climb eras and the water era), and the domino, reading and Old Warrens eras' own paths.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kq/base/error.h"
#include "kq/content/chain/content_set.h"
#include "kq/content/chain/embedded_documents.h"
#include "kq/content/traversal/traversal_identity.h"
#include "kq/content/traversal/traversal_records.h"
#include "kq/content/workday_era/workday_doors.h"

namespace kq::content::traversal {

// What the checks read besides their inputs: the identity table with its further digests, and
// the compiled-in documents. The program passes its own; tests pass theirs.
struct Context {
  const Constants& constants;
  EmbeddedDocuments& documents;
};
Context program_context();

// Fails with the first broken rule of the path the era's row selects.
Status compare_traversal_predecessors(const ContentSet& predecessor, const ContentSet& next,
                                      const workday::Doors& doors, const Selection& selection,
                                      const Context& context);

// ---- shared by the paths ----

// The predecessor's pack root below the new one, as "a/b"; none when it is not strictly below.
std::optional<std::string> relative_predecessor_directory(const ContentSet& predecessor,
                                                          const ContentSet& next);
// Whether the two doors documents encode to the same bytes.
bool same_doors(const workday::Doors& a, const workday::Doors& b);
// The pin is retained (same digest and length) or, with the adoption flag, adopted by some
// provenance element naming both digests under `name`.
bool pin_retained_or_adopted(bool adoption, const Selection& selection, std::string_view name,
                             const FilePin& before, const FilePin& after);
std::uint64_t water_count(const Physical& physical);

// The paths; each is called by the frame once the row is known.
Status compare_general(const ContentSet& predecessor, const ContentSet& next,
                       const workday::Doors& doors, const Selection& selection, const Identity& row,
                       const Context& context);
Status compare_domino_era(const ContentSet& predecessor, const ContentSet& next,
                          const workday::Doors& doors, const Selection& selection,
                          const Identity& row, const Context& context);
Status compare_reading_era(const ContentSet& predecessor, const ContentSet& next,
                           const workday::Doors& doors, const Selection& selection,
                           const Identity& row, const Context& context);
Status compare_old_warrens_era(const ContentSet& predecessor, const ContentSet& next,
                               const workday::Doors& doors, const Selection& selection,
                               const Identity& row, const Context& context);

}  // namespace kq::content::traversal
