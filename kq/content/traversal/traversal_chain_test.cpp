// The reference traversal eras admitted by the closure: each walked from its own era document
// down to the root manifest, with the program's identity table and the notice catalogue
// selected by the traversal rows.
#include <gtest/gtest.h>

#include <filesystem>

#include "kq/base/hex.h"
#include "kq/content/chain/content_closure.h"
#include "kq/content/chain/era_test_support.h"
#include "kq/content/notice/notice_selection.h"
#include "kq/content/traversal/traversal_identity.h"
#include "kq/platform/temp_dir.h"
#include "tools/content-pack/art_pack.h"
#include "tools/content-pack/traversal_pack.h"

namespace kq::content::traversal {
namespace {

namespace cp = kq::content_pack;
namespace fs = std::filesystem;
using platform::testing::TempDir;

using content::testing::admit_closure;
using content::testing::outcome;

// The reference traversal content, built and written once.
struct Written {
  cp::ReferenceTraversal reference = cp::reference_traversal_pack();
  TempDir dir;
  Written() { EXPECT_TRUE(cp::write_pack(dir.path(), reference.pack)); }
};

const Written& written() {
  static const Written w;
  return w;
}

// Admits the era of `row` by the closure; checks what every admitted traversal era holds.
void expect_admitted(std::size_t row, std::size_t records) {
  const Written& w = written();
  ASSERT_TRUE(w.reference.rows[row]) << row;
  const auto set = check_content_closure(w.dir / w.reference.era_paths[row]);
  ASSERT_TRUE(set) << row << ": " << set.error().text();
  EXPECT_EQ(hex_lower(set->current_identity), w.reference.rows[row]->era);
  EXPECT_EQ(hex_lower(set->current_identity), traversal_constants().rows[row].era_sha256);
  ASSERT_TRUE(set->workday && set->workday->expedition_part);
  EXPECT_EQ(set->workday->era_records.size(), records);
  // The row is a notice identity: the closure selected the catalogue and checked the board.
  EXPECT_TRUE(set->workday->notice_catalogue);
  EXPECT_NE(selected_notice_digest(set->current_identity, compiled_notice_sources()), Digest{});
}

TEST(TraversalChain, TheClimbEraOfBranchAIsAdmitted) { expect_admitted(kClimbA, 2); }

TEST(TraversalChain, TheReadingEraIsAdmitted) { expect_admitted(kReadingEra, 4); }

TEST(TraversalChain, TheDominoEraIsAdmitted) { expect_admitted(kDominoEra, 5); }

// The chain the eras above the domino era stand on: branch B alone, up to the domino era.
TEST(TraversalChain, TheDominoChainIsAdmitted) {
  const cp::Pack pack = cp::reference_domino_pack();
  const auto set = admit_closure(pack);
  ASSERT_TRUE(set) << set.error().text();
  EXPECT_EQ(hex_lower(set->current_identity), traversal_constants().rows[kDominoEra].era_sha256);
  EXPECT_EQ(hex_lower(set->current_identity), cp::pack_identity(pack));
}

// The first era of branch A with one change it does not declare, each made by the builder over
// the reference expedition: re-pinned, it is an era the program does not ship; written over the
// shipped era's files under the shipped era document, the files are not the pinned ones.
TEST(TraversalChain, AnEraWithAnUndeclaredChangeIsRefused) {
  const Written& w = written();
  struct Case {
    const char* name;
    cp::TraversalParts parts;
    std::string repinned;
    std::string in_place;
  };
  cp::TraversalParts moved_row;
  moved_row.move_kept_solid = true;
  cp::TraversalParts rest;
  {
    cp::Pack pack = w.reference.pack;
    rest.presentation_extra = ",\"rest\":" + cp::reference_rest_art(pack);
  }
  cp::TraversalParts moved_door;
  moved_door.doors_from = "\"pivot_enu_mm\":[2000,25000,0]";
  moved_door.doors_to = "\"pivot_enu_mm\":[2500,25000,0]";
  moved_door.presentation_from = "\"asset\":\"door\",\"id\":\"door_2\",\"position\":[2,";
  moved_door.presentation_to = "\"asset\":\"door\",\"id\":\"door_2\",\"position\":[2.5,";
  const Case cases[] = {
      // The presentation pins the changed physical record: same length, other bytes.
      {"a kept solid moved", moved_row, "selected traversal identity/reservation", "asset hash"},
      {"a rest section added", rest, "selected traversal identity/reservation", "asset length"},
      {"a door and its leaf moved", moved_door, "selected traversal identity/reservation", "asset length"},
  };
  const std::string era_path = w.reference.era_paths[kFirstBranchA];
  const std::string shipped = cp::find_file(w.reference.pack, era_path)->bytes;
  for (const auto& c : cases) {
    cp::Pack pack = w.reference.pack;
    pack.root = "expedition-era.json";
    cp::add_traversal_era(pack, c.parts);
    ASSERT_EQ(pack.root, era_path);
    EXPECT_EQ(outcome(admit_closure(pack)), c.repinned) << c.name;
    // The builder pushed the changed era document after the shipped one: put the shipped bytes
    // in both places.
    for (cp::PackFile& file : pack.files) {
      if (file.path == era_path) file.bytes = shipped;
    }
    EXPECT_EQ(outcome(admit_closure(pack)), c.in_place) << c.name;
  }
}

}  // namespace
}  // namespace kq::content::traversal
