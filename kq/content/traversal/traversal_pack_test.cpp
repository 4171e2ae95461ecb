// The reference content's traversal eras over the reference expedition.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "kq/base/hex.h"
#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/manifest/presentation_document.h"
#include "kq/content/traversal/traversal_era.h"
#include "kq/json/value.h"
#include "kq/json/writer.h"
#include "kq/platform/temp_dir.h"
#include "tools/content-pack/art_pack.h"
#include "tools/content-pack/expedition_pack.h"
#include "tools/content-pack/traversal_pack.h"

namespace kq::content::traversal {
namespace {

namespace cp = kq::content_pack;
namespace fs = std::filesystem;
using platform::testing::TempDir;

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The expedition era's set as the traversal step's predecessor walk gives it: the chain below
// the expedition walked through the dispatcher from the written files.
Result<ContentSet> expedition_set(const fs::path& root) {
  return check_content_era(root / "expedition-era.json", 1, false);
}

// The program's table, its rows replaced by those the builder made for a changed pack.
struct Table {
  Constants constants = traversal_constants();
  EmbeddedDocuments documents{EmbeddedDocuments::compiled_texts()};
  Table() = default;
  explicit Table(const std::array<std::optional<cp::TraversalDigests>, 8>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (!rows[i]) continue;
      Identity& row = constants.rows[i];
      row.era_sha256 = rows[i]->era;
      row.predecessor_sha256 = rows[i]->predecessor;
      row.presentation_sha256 = rows[i]->presentation;
      row.selection_sha256 = rows[i]->selection;
      row.physical_sha256 = rows[i]->physical;
    }
  }
  Context context() { return {constants, documents}; }
};

// The era at `era_path` of the written pack over `before`, with row `row` of the table.
Result<ContentSet> step(ContentSet before, const fs::path& dir, const std::string& era_path, std::size_t row,
                        Table& table) {
  const std::string text = file_text(dir / era_path);
  const Era era = KQ_TRY(read_traversal_era(text));
  return check_traversal_scene(std::move(before), fs::canonical(dir), era, as_bytes(text),
                               table.constants.rows[row], table.context());
}

std::string outcome(const Result<ContentSet>& set) { return set ? std::string("admitted") : set.error().text(); }

// The first era of branch A, changed by `parts`, over the expedition `pack` (the reference one
// unless given).
std::string admit_first_era(const cp::TraversalParts& parts, cp::Pack pack = cp::reference_expedition_pack()) {
  TempDir dir;
  std::array<std::optional<cp::TraversalDigests>, 8> rows;
  rows[kFirstBranchA] = cp::add_traversal_era(pack, parts);
  if (!cp::write_pack(dir.path(), pack)) return "pack not written";
  Table table(rows);
  auto predecessor = expedition_set(dir.path());
  if (!predecessor) return predecessor.error().text();
  return outcome(step(std::move(*predecessor), dir.path(), pack.root, kFirstBranchA, table));
}

TEST(TraversalPack, FirstEraOverTheExpeditionIsAdmitted) { EXPECT_EQ(admit_first_era({}), "admitted"); }

TEST(TraversalPack, ChangesTheEraDoesNotDeclareAreRefused) {
  cp::TraversalParts moved_row;
  moved_row.move_kept_solid = true;
  EXPECT_EQ(admit_first_era(moved_row), "traversal physical is not its selection");

  cp::TraversalParts moved_door;
  // The second door and its leaf half a metre east.
  moved_door.doors_from = "\"pivot_enu_mm\":[2000,25000,0]";
  moved_door.doors_to = "\"pivot_enu_mm\":[2500,25000,0]";
  moved_door.presentation_from = "\"asset\":\"door\",\"id\":\"door_2\",\"position\":[2,";
  moved_door.presentation_to = "\"asset\":\"door\",\"id\":\"door_2\",\"position\":[2.5,";
  EXPECT_EQ(admit_first_era(moved_door), "traversal changed the retained presentation");
}

TEST(TraversalPack, AnArtSectionTheExpeditionDidNotHaveIsRefused) {
  cp::Pack pack = cp::reference_expedition_pack();
  cp::TraversalParts parts;
  parts.presentation_extra = ",\"rest\":" + cp::reference_rest_art(pack);
  EXPECT_EQ(admit_first_era(parts, std::move(pack)), "traversal changed the retained presentation");
}

// Walks the eras of `rows` of the written reference set in order from the expedition; gives the
// first refusal's text, or "admitted" with the last set in `last`.
std::string walk(const fs::path& dir, const cp::ReferenceTraversal& reference, std::initializer_list<std::size_t> rows,
                 Table& table, ContentSet* last = nullptr) {
  auto set = expedition_set(dir);
  for (const std::size_t row : rows) {
    if (!set) break;
    set = step(std::move(*set), dir, reference.era_paths[row], row, table);
  }
  if (set && last != nullptr) *last = std::move(*set);
  return outcome(set);
}

// One test for the whole set, which takes a while to build.
TEST(TraversalPack, TheReferenceErasFollowTheirPredecessors) {
  TempDir dir;
  const cp::ReferenceTraversal reference = cp::reference_traversal_pack();
  ASSERT_TRUE(cp::write_pack(dir.path(), reference.pack));
  // The program's own table: its generated digests are the builder's.
  Table table;

  ContentSet a;
  ASSERT_EQ(walk(dir.path(), reference, {kFirstBranchA, kClimbA}, table, &a), "admitted");
  ASSERT_EQ(a.workday->era_records.size(), 2u);
  EXPECT_EQ(a.physical.climb.size(), 45u);
  EXPECT_EQ(hex_text(a.current_identity), reference.rows[kClimbA]->era);

  ContentSet b;
  ASSERT_EQ(walk(dir.path(), reference, {kFirstBranchB, kClimbB, kWaterEra, kReadingEra, kDominoEra}, table, &b),
            "admitted");
  ASSERT_EQ(b.workday->era_records.size(), 5u);
  EXPECT_EQ(water_count(b.physical), 1u);
  EXPECT_TRUE(b.manifest.books.has_value());
  EXPECT_EQ(b.manifest.placements.size(), 2211u);
  // The water era adopted every section but the books (the reading era's): the bow, fishing,
  // fields, needs, the forge with the smith, and the tables with the rest section; the domino era
  // gave the tables their dominoes on the reading era's world.
  EXPECT_TRUE(b.manifest.bow && b.manifest.fishing && b.manifest.fields && b.manifest.needs && b.manifest.rest &&
              b.manifest.jory);
  EXPECT_EQ(std::ranges::count(b.manifest.placements, std::string("furlong:crop_plot"), &Placement::asset),
            std::ssize(b.manifest.fields->plots));
  ASSERT_TRUE(b.manifest.tabletop && b.manifest.tabletop->dominoes);
  EXPECT_EQ(b.manifest.physical.sha256, reference.rows[kReadingEra]->physical);
  const auto& records = b.workday->era_records;
  for (std::size_t i = 1; i < records.size(); ++i) EXPECT_EQ(records[i].predecessor, records[i - 1].identity);

  // Each era follows only its own predecessor: the climb era of branch B over branch A's first
  // era, the reading era straight over the climb era, the water era without the climb era.
  EXPECT_EQ(walk(dir.path(), reference, {kFirstBranchA, kClimbB}, table), "traversal changed the retained presentation");
  EXPECT_EQ(walk(dir.path(), reference, {kFirstBranchB, kClimbB, kReadingEra}, table),
            "reading era follows the newest water era only");
  EXPECT_EQ(walk(dir.path(), reference, {kFirstBranchB, kWaterEra}, table), "traversal changed the retained presentation");
}

}  // namespace
}  // namespace kq::content::traversal
