// The Old Warrens era of the reference content over the domino era's scene, with the fitted and
// readiness eras between them.
#include <gtest/gtest.h>

#include <filesystem>

#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/traversal/traversal_era.h"
#include "kq/platform/temp_dir.h"
#include "tools/content-pack/fitted_pack.h"
#include "tools/content-pack/grounded_defeat_pack.h"
#include "tools/content-pack/old_warrens_pack.h"
#include "tools/content-pack/readiness_pack.h"
#include "tools/content-pack/traversal_pack.h"

namespace kq::content::traversal {
namespace {

namespace cp = kq::content_pack;
namespace fs = std::filesystem;
using platform::testing::TempDir;

// The pack below the Old Warrens era: the reference domino chain, a fitted era on the domino era
// and a readiness era above it; and that pack written below "previous/" of one directory, where
// each case writes its era beside it.
struct Fixture {
  cp::Pack below = cp::reference_domino_pack();
  TempDir dir;
  // The readiness era's set: the domino era's, with the link the fitted and readiness eras leave
  // from it to the readiness era.
  std::optional<ContentSet> descended;
  std::optional<ContentSet> not_descended;

  Fixture() {
    const std::string domino = below.root;
    cp::add_fitted_era(below, 2);
    cp::add_readiness_era(below);
    cp::Pack written = below;
    cp::nest_pack(written, std::string(cp::kOldWarrensBelow), below.root);
    if (!cp::write_pack(dir.path(), written)) return;

    // The domino era walked by the dispatcher, as the fitted era walks its base.
    const fs::path root = dir.path() / cp::kOldWarrensBelow;
    auto set = check_content_era(root / domino, 1, false);
    if (!set) {
      ADD_FAILURE() << set.error().text();
      return;
    }
    const content::Identity newest = set->current_identity;
    set->current_identity = sha256_digest(as_bytes(cp::find_file(below, below.root)->bytes));
    not_descended = *set;
    set->workday->admitted_links.push_back(Link{newest, set->current_identity});
    set->workday->ancestry_links.push_back(Link{newest, set->current_identity});
    descended = std::move(*set);
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

// The program's table with the Old Warrens row the builder made.
struct Table {
  Constants constants = traversal_constants();
  EmbeddedDocuments documents{EmbeddedDocuments::compiled_texts()};
  explicit Table(const cp::TraversalDigests& digests) {
    Identity& row = constants.rows[kOldWarrensEra];
    row.era_sha256 = digests.era;
    row.predecessor_sha256 = digests.predecessor;
    row.presentation_sha256 = digests.presentation;
    row.selection_sha256 = digests.selection;
    row.physical_sha256 = digests.physical;
  }
  Context context() { return {constants, documents}; }
};

// The era built with `parts` over the fixture's pack, written beside it, stepped over `before`.
Result<ContentSet> admit(const cp::OldWarrensParts& parts, const ContentSet& before) {
  const Fixture& f = fixture();
  cp::Pack pack = f.below;
  const cp::TraversalDigests digests = cp::add_old_warrens_era(pack, parts);
  for (const cp::PackFile& file : pack.files) {
    if (file.path.starts_with(std::string(cp::kOldWarrensBelow) + "/")) continue;
    cp::Pack one{{file}, file.path};
    if (auto written = cp::write_pack(f.dir.path(), one); !written) return fail(written.error());
  }
  Table table(digests);
  const std::string& text = cp::find_file(pack, pack.root)->bytes;
  const Era era = KQ_TRY(read_traversal_era(text));
  return check_traversal_scene(before, fs::canonical(f.dir.path()), era, as_bytes(text),
                               table.constants.rows[kOldWarrensEra], table.context());
}

std::string outcome(const Result<ContentSet>& set) { return set ? std::string("admitted") : set.error().text(); }

TEST(OldWarrensEra, GrowsTheSceneOfTheEraItDescendsFrom) {
  const Fixture& f = fixture();
  ASSERT_TRUE(f.descended.has_value());
  cp::Pack pack = f.below;
  const cp::TraversalDigests digests = cp::add_old_warrens_era(pack);
  const auto set = admit({}, *f.descended);
  ASSERT_TRUE(set) << set.error().text();
  EXPECT_EQ(hex_text(set->current_identity), digests.era);
  EXPECT_EQ(digests.predecessor, cp::sha256_hex(cp::find_file(f.below, f.below.root)->bytes));
  EXPECT_EQ(set->physical.floors.size(), 21051u);
  EXPECT_EQ(set->physical.solids.size(), 98200u);
  EXPECT_EQ(set->manifest.placements.size(), 2227u);
  EXPECT_EQ(set->manifest.assets.size(), 287u);
  EXPECT_EQ(set->pack_root, fs::canonical(f.dir.path()));
  const EraRecord& record = set->workday->era_records.back();
  EXPECT_EQ(hex_text(record.pin), digests.physical);
  EXPECT_EQ(record.predecessor, f.descended->current_identity);
  EXPECT_FALSE(record.doors.has_value());
  // Over the readiness era without the links that lead back to the traversal eras.
  EXPECT_EQ(outcome(admit({}, *f.not_descended)), "Old Warrens changed the retained scene or physical rows");
}

TEST(OldWarrensEra, RefusesWhatItMayNotChange) {
  const Fixture& f = fixture();
  ASSERT_TRUE(f.descended.has_value());
  const auto with = [](auto change) {
    cp::OldWarrensParts parts;
    change(parts);
    return parts;
  };
  const std::string rows = "Old Warrens changed the retained scene or physical rows";
  const struct {
    const char* name;
    cp::OldWarrensParts parts;
    std::string text;
  } cases[] = {
      {"art adopted", with([](auto& p) { p.selection_from = "\"art_adopted\":false", p.selection_to = "\"art_adopted\":true"; }), rows},
      {"840 floors appended",
       with([](auto& p) { p.selection_from = "\"appended\":{\"floors\":841", p.selection_to = "\"appended\":{\"floors\":840"; }),
       rows},
      {"domain a millimetre shorter",
       with([](auto& p) { p.physical_from = "\"north\":[-5000,", p.physical_to = "\"north\":[-4999,"; }), rows},
      {"other walking speed",
       with([](auto& p) { p.physical_from = "\"walk_mm_s\":1400", p.physical_to = "\"walk_mm_s\":1401"; }),
       "Old Warrens changed retained physical roles"},
      {"two provenance elements",
       with([](auto& p) { p.selection_from = "}}],\"art_adopted\"", p.selection_to = "}},{}],\"art_adopted\""; }),
       "Old Warrens provenance"},
      {"15 placements listed", with([](auto& p) { p.listed_placements = 15; }), "Old Warrens placement provenance"},
      {"other packet", with([](auto& p) { p.packet_sha256 = cp::sha256_hex("other packet"); }),
       "Old Warrens managed packet identity"},
      {"placement id not its asset",
       with([](auto& p) { p.presentation_from = "\"id\":\"captain_home.3\"", p.presentation_to = "\"id\":\"captain_home.x\""; }),
       "Old Warrens added placement identity"},
      {"retained placement moved",
       with([](auto& p) {
         p.presentation_from = "\"id\":\"inn.object.0\",\"position\":[200.0,";
         p.presentation_to = "\"id\":\"inn.object.0\",\"position\":[200.5,";
       }),
       "Old Warrens changed retained presentation assets"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(admit(c.parts, *f.descended)), c.text) << c.name;
}

}  // namespace
}  // namespace kq::content::traversal
