// The reference content's first traversal era over the reference expedition.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kq/base/hex.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/manifest/presentation_document.h"
#include "kq/content/traversal/traversal_era.h"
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

// The reference pack up to the expedition era, with the first traversal era above it.
cp::Pack traversal_pack(cp::TraversalDigests& digests, const cp::TraversalParts& parts = {}) {
  cp::Pack pack = cp::smallest_pack();
  cp::add_reference_equipment_eras(pack);
  cp::add_workday_era(pack);
  const cp::SceneFiles scene = cp::add_notice_scene(pack);
  cp::add_expedition_era(pack, scene);
  digests = cp::add_traversal_era(pack, parts);
  return pack;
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

// Row 0 of the program's table with the builder's digests.
struct Table {
  cp::TraversalDigests digests;
  Constants constants = traversal_constants();
  EmbeddedDocuments documents{EmbeddedDocuments::compiled_texts()};
  explicit Table(const cp::TraversalDigests& d) : digests(d) {
    Identity& row = constants.rows[0];
    row.era_sha256 = digests.era;
    row.predecessor_sha256 = digests.predecessor;
    row.presentation_sha256 = digests.presentation;
    row.selection_sha256 = digests.selection;
    row.physical_sha256 = digests.physical;
  }
};

std::string admit(const cp::TraversalParts& parts) {
  TempDir dir;
  cp::TraversalDigests digests;
  const cp::Pack pack = traversal_pack(digests, parts);
  if (!cp::write_pack(dir.path(), pack)) return "pack not written";
  Table table(digests);
  auto predecessor = expedition_set(dir.path());
  if (!predecessor) return predecessor.error().text();
  const std::string era_text = file_text(dir / "traversal-era.json");
  const Era era = *read_traversal_era(era_text);
  const auto set = check_traversal_scene(std::move(*predecessor), fs::canonical(dir.path()), era,
                                         as_bytes(era_text), table.constants.rows[0],
                                         {table.constants, table.documents});
  return set ? std::string("admitted") : set.error().text();
}

TEST(TraversalPack, FirstEraOverTheExpeditionIsAdmitted) {
  EXPECT_EQ(admit({}), "admitted");
}

TEST(TraversalPack, ChangesTheEraDoesNotDeclareAreRefused) {
  cp::TraversalParts moved_row;
  moved_row.move_kept_solid = true;
  EXPECT_EQ(admit(moved_row), "traversal physical is not its selection");

  cp::TraversalParts moved_door;
  // The second door and its leaf half a metre east.
  moved_door.doors_from = "\"pivot_enu_mm\":[2000,25000,0]";
  moved_door.doors_to = "\"pivot_enu_mm\":[2500,25000,0]";
  moved_door.presentation_from = "\"id\":\"door_2\",\"asset\":\"door\",\"position\":[2,";
  moved_door.presentation_to = "\"id\":\"door_2\",\"asset\":\"door\",\"position\":[2.5,";
  EXPECT_EQ(admit(moved_door), "traversal changed the retained presentation");
}

TEST(TraversalPack, AnArtSectionTheExpeditionDidNotHaveIsRefused) {
  TempDir dir;
  cp::TraversalDigests digests;
  cp::Pack pack = cp::smallest_pack();
  cp::add_reference_equipment_eras(pack);
  cp::add_workday_era(pack);
  const cp::SceneFiles scene = cp::add_notice_scene(pack);
  cp::add_expedition_era(pack, scene);
  cp::TraversalParts parts;
  parts.presentation_extra = ",\"rest\":" + cp::reference_rest_art(pack);
  digests = cp::add_traversal_era(pack, parts);
  ASSERT_TRUE(cp::write_pack(dir.path(), pack));
  Table table(digests);
  auto predecessor = expedition_set(dir.path());
  ASSERT_TRUE(predecessor) << predecessor.error().text();
  const std::string era_text = file_text(dir / "traversal-era.json");
  const auto set = check_traversal_scene(std::move(*predecessor), fs::canonical(dir.path()),
                                         *read_traversal_era(era_text), as_bytes(era_text),
                                         table.constants.rows[0], {table.constants, table.documents});
  ASSERT_FALSE(set.has_value());
  EXPECT_EQ(set.error().text(), "traversal changed the retained presentation");
}

}  // namespace
}  // namespace kq::content::traversal
