// The fixture of the traversal comparison tests: the predecessor and new content sets and what
// else a comparison reads.
#pragma once

#include <cstddef>
#include <string>

#include "kq/content/chain/content_set.h"
#include "kq/content/chain/embedded_documents.h"
#include "kq/content/traversal/traversal_comparison.h"
#include "kq/content/traversal/traversal_test_support.h"

namespace kq::content::traversal::testing {

// What a comparison reads, for a test to fill: the identity table and documents, the
// predecessor and new sets, the era's doors and selection, and the row of the era compared.
struct ComparisonFixture {
  Constants constants{};
  EmbeddedDocuments documents{EmbeddedDocuments::compiled_texts()};
  ContentSet before;
  ContentSet after;
  workday::Doors doors = testing::doors(workday::kDoorsSchemaV2, 7);
  Selection selection = selection_with("[]");
  std::size_t row = 0;

  // The row's counts become the new set's, and the selection's totals too.
  void fit_row() {
    Identity& id = constants.rows[row];
    id.floors = after.physical.floors.size();
    id.solids = after.physical.solids.size();
    id.climb_faces = after.physical.climb.size();
    id.waters = water_count(after.physical);
    id.max_assets = after.manifest.assets.size();
    id.placement_limit = after.manifest.placements.size();
    selection.totals = {id.floors, id.solids};
  }
  // The comparison's error text; empty when it passes.
  std::string compare() {
    const Status status = compare_traversal_predecessors(before, after, doors, selection, {constants, documents});
    return status ? "" : status.error().text();
  }
};

}  // namespace kq::content::traversal::testing
