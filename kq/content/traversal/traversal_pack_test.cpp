// The reference content's traversal eras over the reference expedition.
#include <gtest/gtest.h>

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

// The expedition era's set as its step leaves it (the expedition's own chain is admitted with
// the eras below it): the workday part with the expedition slot, the expedition's scene.
Result<ContentSet> expedition_set(const fs::path& root) {
  ContentSet set = KQ_TRY(check_content_era(root / "workday-era.json", 1, false));
  Presentation presentation = KQ_TRY(read_presentation(file_text(root / "expedition-presentation.json")));
  set.physical = KQ_TRY(read_physical(file_text(root / presentation.manifest.physical.path)));
  set.manifest = std::move(presentation.manifest);
  set.current_identity = sha256_digest(as_bytes(file_text(root / "expedition-era.json")));
  set.workday->expedition_part = ExpeditionPart{set.current_identity, {}, {}};
  return set;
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
  moved_door.presentation_from = "\"id\":\"door_2\",\"asset\":\"door\",\"position\":[2,";
  moved_door.presentation_to = "\"id\":\"door_2\",\"asset\":\"door\",\"position\":[2.5,";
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
  ASSERT_EQ(walk(dir.path(), reference, {kFirstBranchB, kClimbB, kWaterEra, kReadingEra}, table, &b), "admitted");
  ASSERT_EQ(b.workday->era_records.size(), 4u);
  EXPECT_EQ(water_count(b.physical), 1u);
  EXPECT_TRUE(b.manifest.books.has_value());
  EXPECT_EQ(b.manifest.placements.size(), 2211u);
  const auto& records = b.workday->era_records;
  for (std::size_t i = 1; i < records.size(); ++i) EXPECT_EQ(records[i].predecessor, records[i - 1].identity);

  // Each era follows only its own predecessor: the climb era of branch B over branch A's first
  // era, the reading era straight over the climb era, the water era without the climb era.
  EXPECT_EQ(walk(dir.path(), reference, {kFirstBranchA, kClimbB}, table), "traversal changed the retained presentation");
  EXPECT_EQ(walk(dir.path(), reference, {kFirstBranchB, kClimbB, kReadingEra}, table),
            "reading era follows the newest water era only");
  EXPECT_EQ(walk(dir.path(), reference, {kFirstBranchB, kWaterEra}, table), "traversal changed the retained presentation");
}

// The reference expedition whose scene also holds the rest and tabletop sections, the bare table
// and a placement of it at each inn table, in the place of an east road asset and the last two
// east road placements (the counts stay the traversal rows').
cp::Pack expedition_with_tables() {
  cp::Pack pack = cp::reference_expedition_pack();
  json::Value presentation = *json::parse_value(cp::find_file(pack, "expedition-presentation.json")->bytes);
  json::Value assets = *presentation.find("assets");
  json::Object& members = *assets.as_object();
  std::erase_if(members, [](const json::Member& m) { return m.first == "east_road.0"; });
  assets.set("tabletop.bare_table", *json::parse_value("{" + cp::reference_scene_art_assets(pack) + "}")
                                          ->find("tabletop.bare_table"));
  json::Array placements = *presentation.find("placements")->as_array();
  for (json::Value& placement : placements) {
    if (*placement.find("asset")->as_text() == "east_road.0") placement.set("asset", "east_road.1");
  }
  placements.resize(placements.size() - 2);
  json::Value tables = *json::parse_value("[" + cp::reference_table_placements() + "]");
  for (json::Value& table : *tables.as_array()) placements.push_back(std::move(table));
  presentation.set("assets", std::move(assets));
  presentation.set("placements", json::Value(std::move(placements)));
  presentation.set("rest", *json::parse_value(cp::reference_rest_art(pack)));
  presentation.set("tabletop", *json::parse_value(cp::reference_tabletop_art(pack)));
  cp::replace_file(pack, "expedition-presentation.json", json::write_value(presentation) + "\n");
  return pack;
}

// The domino era needs a tabletop section below it, which only an expedition that has one
// gives: over such an expedition, branch B reaches it.
TEST(TraversalPack, TheDominoEraFollowsTheReadingEraOverATabletop) {
  TempDir dir;
  cp::Pack pack = expedition_with_tables();
  std::array<std::optional<cp::TraversalDigests>, 8> rows;
  std::array<std::string, 8> paths;
  const auto add = [&](std::size_t row, cp::TraversalDigests (*builder)(cp::Pack&, const cp::TraversalParts&)) {
    rows[row] = builder(pack, {});
    paths[row] = pack.root;
  };
  // Branch A's first era names the chain root (this expedition) in the table.
  const std::string expedition = pack.root;
  add(kFirstBranchA, cp::add_traversal_era);
  pack.root = expedition;
  add(kFirstBranchB, cp::add_branch_b_era);
  add(kClimbB, cp::add_climb_era);
  add(kWaterEra, cp::add_water_era);
  add(kReadingEra, cp::add_reading_era);
  add(kDominoEra, cp::add_domino_era);
  ASSERT_TRUE(cp::write_pack(dir.path(), pack));
  Table table(rows);

  auto set = expedition_set(dir.path());
  for (const std::size_t row : {kFirstBranchB, kClimbB, kWaterEra, kReadingEra, kDominoEra}) {
    set = step(std::move(*set), dir.path(), paths[row], row, table);
    ASSERT_TRUE(set) << row << ": " << set.error().text();
  }
  ASSERT_TRUE(set->manifest.tabletop && set->manifest.tabletop->dominoes);
  EXPECT_EQ(set->manifest.physical.sha256, rows[kReadingEra]->physical);
  EXPECT_EQ(set->workday->era_records.size(), 5u);
}

}  // namespace
}  // namespace kq::content::traversal
