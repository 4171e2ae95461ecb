/*
 * Builds a predecessor set and a new set in memory, breaks one thing at a time and compares the
 * error text with the one expected. Chain starts as a pair that passes, so a case's change is what
 * makes it fail. run_cases makes a fresh Chain for each case, applies the change and calls
 * compare(). A case that alters counts calls fit_row() afterwards, unless the new counts are
 * themselves under test or come out equal. Rows 0, 2, 1 and 4 are run here, and the last test
 * calls the path helper directly.
 */
#include "kq/content/traversal/traversal_comparison.h"

#include <gtest/gtest.h>

#include "kq/content/traversal/traversal_comparison_fixture.h"

namespace kq::content::traversal {
namespace {

using namespace testing;

// One text covers many broken rules, so a case expecting it proves a refusal but not which rule
// refused. Cases therefore have to keep the other rules satisfied themselves.
constexpr std::string_view kRetained = "traversal changed the retained presentation";
constexpr std::string_view kRoles = "traversal changed more than physical roles";
constexpr std::string_view kNotSelection = "traversal physical is not its selection";

// A chain of traversal eras in memory: the identity table names digest(1) as the chain root,
// digest(10 + r) as row r's era and digest(30) as the Old Warrens era's predecessor. `before` is
// the predecessor set of row `row`, `after` an unchanged new set for it.
struct Chain : ComparisonFixture {
  // Kept as members so that the texts live as long as the constants assigned from them.
  std::array<std::string, 8> eras;
  std::array<std::string, 8> predecessors;
  std::string dominoes_sets = digest_of("sets");
  std::string packet = digest_of("packet");

  // Leaves a pair that compares without error for row 0. The solid count is a parameter because
  // the index rule needs more than 1500 solids.
  explicit Chain(std::size_t r, std::size_t solids = 4) {
    row = r;
    for (std::size_t i = 0; i < 8; ++i) eras[i] = hex_text(digest(static_cast<std::uint8_t>(10 + i)));
    // Each entry is the row that precedes this one; 99 stands for the chain root and 98 for
    // digest(30). The links form two branches from the root, 0 to 1 and 2 to 3 to 4 to 5 to 6,
    // with row 7 apart.
    const std::size_t links[] = {99, 0, 99, 2, 3, 4, 5, 98};
    for (std::size_t i = 0; i < 8; ++i) {
      predecessors[i] = links[i] == 99 ? hex_text(digest(1))
                        : links[i] == 98 ? hex_text(digest(30))
                                         : eras[links[i]];
      constants.rows[i].era_sha256 = eras[i];
      constants.rows[i].predecessor_sha256 = predecessors[i];
    }
    constants.dominoes_sets_sha256 = dominoes_sets;
    constants.managed_packet_sha256 = packet;

    // Lies strictly below the new set's root, /packs/era, so the relative predecessor directory is
    // "previous".
    before.pack_root = "/packs/era/previous";
    before.manifest = base_manifest();
    before.physical.schema = "velquor.v4.physical/2";
    before.physical.domain = {{-1000, 1000}, {-1000, 1000}};
    before.physical.floors = {flat(0, 0), flat(20, 0), flat(40, 0)};
    for (std::size_t i = 0; i < solids; ++i) before.physical.solids.push_back(flat(100 + static_cast<std::int32_t>(i), 100, 50));
    WorkdayPart w;
    w.doors = doors;
    // The binary form of predecessors[r], and it must follow the same links. For r = 4, links[4]
    // is 3, so this is digest(13), whose hex text is eras[3].
    const Digest previous = r == 0 || r == 2 ? digest(1) : r == 7 ? digest(30) : digest(static_cast<std::uint8_t>(10 + links[r]));
    // The first era of a branch follows an expedition, so its predecessor has no traversal record.
    // Other rows carry one record whose identity is the predecessor era's.
    if (r == 0 || r == 2) {
      w.expedition_part = ExpeditionPart{previous, {}};
    } else {
      EraRecord record;
      record.predecessor = digest(2);
      record.identity = previous;
      w.era_records.push_back(record);
    }
    before.current_identity = previous;
    before.workday = std::move(w);

    // The copy makes the two sets equal before the differences are applied. The workday part is
    // then dropped from the new set, since the comparison reads it from the predecessor.
    after = before;
    after.workday.reset();
    after.pack_root = "/packs/era";
    // This identity is what ties the new set to its row: digest(10 + r) equals eras[r], while a
    // digest absent from the table is not admitted.
    after.current_identity = digest(static_cast<std::uint8_t>(10 + r));
    selection.predecessor_physical_sha256 = before.manifest.physical.sha256;
    // Comes last because it counts what `after` holds by now and writes to the row set at the top.
    fit_row();
  }
};

using Case = FixtureCase<Chain>;

// An empty expected text means the comparison must pass. Since the chain is rebuilt for each case,
// changes do not leak into the next one.
void run_cases(std::size_t row, std::span<const Case> cases, std::size_t solids = 4) {
  for (const auto& c : cases) {
    Chain chain(row, solids);
    c.change(chain);
    EXPECT_EQ(chain.compare(), c.expected) << c.name;
  }
}

TEST(TraversalComparison, FrameAndFirstEraOfABranch) {
  const Case cases[] = {
      {"unchanged", [](Chain&) {}, ""},
      {"no played workday, not admitted either",
       [](Chain& c) {
         // Both rules are broken at once, so the expected text fixes their order: the played
         // workday is checked before the identity is looked up.
         c.before.workday.reset();
         c.after.current_identity = digest(99);
       },
       "traversal requires a played workday"},
      {"not admitted", [](Chain& c) { c.after.current_identity = digest(99); }, "traversal era is not admitted"},
      {"a traversal record below the first era",
       [](Chain& c) { c.before.workday->era_records.push_back({}); }, kRetained},
      {"expedition of another era",
       [](Chain& c) { c.before.workday->expedition_part->identity = digest(3); }, kRetained},
      {"selection of another schema", [](Chain& c) { c.selection.schema = "velquor.v4.traversal-selection/2"; }, kRetained},
      {"selection schema one byte longer", [](Chain& c) { c.selection.schema += " "; }, kRetained},
      {"art adopted with nothing new", [](Chain& c) { c.selection.art_adopted = true; }, kRetained},
      {"another predecessor physical", [](Chain& c) { c.selection.predecessor_physical_sha256 = digest_of("x"); }, kRetained},
      {"totals beside the row", [](Chain& c) { c.selection.totals.floors += 1; }, kRetained},
      {"body pin moved but unchanged", [](Chain& c) { c.after.manifest.body.path = "elsewhere/body.glb"; }, ""},
      {"motion changed", [](Chain& c) { c.after.manifest.motion = pin("motion2"); }, kRetained},
      {"asset bytes changed", [](Chain& c) { c.after.manifest.assets["well"].bytes = 9; }, kRetained},
      {"a placement added without adoption",
       [](Chain& c) {
         // Refitting the row lets the larger placement count match it, so the refusal comes from
         // the missing adoption and not from the count.
         c.after.manifest.placements.push_back(placement("new", "house"));
         c.fit_row();
       },
       kRetained},
      {"assets below the predecessor's",
       [](Chain& c) {
         // The row is refitted to the smaller count here too, which leaves the loss against the
         // predecessor as the broken rule.
         c.after.manifest.assets.erase("well");
         c.fit_row();
       },
       kRetained},
      {"domain widened", [](Chain& c) { c.after.physical.domain.east[1] += 1; }, kRetained},
      {"a new rest section without its entry",
       [](Chain& c) {
         // The adoption flag alone does not admit a new section; the provenance is still empty and
         // has no entry for it.
         c.after.manifest.rest.emplace();
         c.selection.art_adopted = true;
       },
       kRetained},
      {"spawn moved", [](Chain& c) { c.after.physical.spawn[0] = 5; }, kRoles},
      {"a placement scaled", [](Chain& c) { c.after.manifest.placements[1].scale[0] = 2; }, kRoles},
      {"a placement turned", [](Chain& c) { c.after.manifest.placements[1].yaw = 1; }, kRoles},
      {"a bare table without a new tabletop",
       [](Chain& c) { c.after.manifest.placements[1].asset = "tabletop.bare_table"; }, kRoles},
      {"the books section", [](Chain& c) { c.after.manifest.books.emplace(); }, kRoles},
      {"water added outside the water era",
       [](Chain& c) {
         // Even an empty water list counts as water added, because the predecessor has no list.
         c.after.physical.water = std::vector<Water>{};
         c.fit_row();
       },
       kRoles},
      {"the walk speed", [](Chain& c) { c.after.physical.walk_mm_s = 3; }, kRoles},
      {"two floors swapped",
       [](Chain& c) { std::swap(c.after.physical.floors[0], c.after.physical.floors[1]); }, kNotSelection},
      {"a floor withdrawn and one appended",
       [](Chain& c) {
         // Withdrawn ranges include both ends, so {1, 1} is floor 1 alone. From floors at 0, 20
         // and 40 that leaves 0 and 40, and the one appended floor at 60 goes last: 3 - 1 + 1 = 3,
         // as the totals say.
         c.selection.withdrawn.floors = {{1, 1}};
         c.selection.appended.floors = 1;
         c.after.physical.floors = {flat(0, 0), flat(40, 0), flat(60, 0)};
       },
       ""},
      {"appended beside the totals",
       [](Chain& c) {
         // The selection now implies 3 - 1 + 2 = 4 floors, while the set and its totals have 3.
         c.selection.withdrawn.floors = {{1, 1}};
         c.selection.appended.floors = 2;
         c.after.physical.floors = {flat(0, 0), flat(40, 0), flat(60, 0)};
       },
       kNotSelection},
      {"withdrawn rows beyond the predecessor",
       [](Chain& c) { c.selection.withdrawn.floors = {{2, 3}}; }, "traversal row ranges"},
      {"a kept-solid floor that was not withdrawn", [](Chain& c) { c.selection.kept_solid = {{0, 0}}; },
       "traversal floor that stays solid is not solid"},
      {"a kept-solid floor that is no solid",
       [](Chain& c) {
         // Floor 1 is properly withdrawn this time, but it sits at 20, 0 and matches none of the
         // solids, which start at 100, 100.
         c.selection.withdrawn.floors = {{1, 1}};
         c.selection.appended.floors = 1;
         c.selection.kept_solid = {{1, 1}};
         c.after.physical.floors = {flat(0, 0), flat(40, 0), flat(60, 0)};
       },
       "traversal floor that stays solid is not solid"},
      {"a kept-solid floor that is a held solid",
       [](Chain& c) {
         // Makes the withdrawn floor equal to a solid that both sets hold, so it really does stay
         // solid once it stops being a floor.
         c.before.physical.floors[1] = c.before.physical.solids[2];
         c.selection.withdrawn.floors = {{1, 1}};
         c.selection.appended.floors = 1;
         c.selection.kept_solid = {{1, 1}};
         c.after.physical.floors = {flat(0, 0), flat(40, 0), flat(60, 0)};
       },
       ""},
      {"a kept-solid index beyond the floors", [](Chain& c) { c.selection.kept_solid = {{3, 3}}; },
       "traversal row ranges"},
  };
  run_cases(0, cases);
}

// Withdraws one solid and appends another, so the count is unchanged and the row needs no
// refitting. Solids after `first` move down one place, while those before it keep their index.
void withdraw_solid_from(Chain& c, std::uint64_t first) {
  c.selection.withdrawn.solids = {{first, first}};
  c.selection.appended.solids = 1;
  auto& solids = c.after.physical.solids;
  solids.erase(solids.begin() + static_cast<std::ptrdiff_t>(first));
  solids.push_back(flat(9000, 9000));
}

TEST(TraversalComparison, SolidsNamedByIndexStay) {
  const Case cases[] = {
      {"withdrawn from 1501", [](Chain& c) { withdraw_solid_from(c, 1501); }, ""},
      {"withdrawn from 1500", [](Chain& c) { withdraw_solid_from(c, 1500); },
       "traversal moves a solid the authority names by index"},
  };
  // With 1600 solids both 1500 and 1501 are valid. Withdrawing 1501 leaves indices 0 to 1500 in
  // place and passes; withdrawing 1500 disturbs the last index that has to stay.
  run_cases(2, cases, 1600);
}

TEST(TraversalComparison, ClimbEraHandsOverToTheClimbCheck) {
  // Static, so that the captureless lambdas in the table below can call it.
  static constexpr auto climb = [](Chain& c) {
    c.after.physical.schema = "velquor.v4.physical/3";
    c.after.physical.climb = {ClimbFace{"ladder", true, {0, 0}, {10, 0}, 0, 100, 0, false}};
    // The predecessor has three floors, so this copy of a held solid becomes floor 3 and the next
    // one floor 4.
    c.after.physical.floors.push_back(c.before.physical.solids[0]);
    c.after.physical.floors.push_back(flat(500, 500));
    c.selection.appended.floors = 2;
    // Appended ranges leave out their end and count from the first appended row, unlike the
    // withdrawn ranges: [0,1] is floor 3 and [1,2] is floor 4. The first claims to be a solid as
    // well, which is why it has to equal a held one.
    c.selection.provenance = value(R"([{"append":"floors","appended":[0,1],"role":"support_and_solid"},)"
                                   R"({"append":"floors","appended":[1,2],"role":"support"}])");
    c.fit_row();
  };
  const Case cases[] = {
      {"over held solids", climb, ""},
      {"a support and solid that is not held",
       [](Chain& c) {
         climb(c);
         // The counts and roles stay as they were, but the floor in the support_and_solid place is
         // now the one at 500, 500, which no solid matches.
         std::swap(c.after.physical.floors[3], c.after.physical.floors[4]);
       },
       "climb era support is not over held solids"},
      {"over a predecessor that has climb schema 3",
       [](Chain& c) {
         climb(c);
         // A set of schema 3 is refused as this row's predecessor even when it has no climb faces.
         c.before.physical.schema = "velquor.v4.physical/3";
       },
       kRetained},
      {"over a predecessor with climb faces",
       [](Chain& c) {
         climb(c);
         c.before.physical.climb = c.after.physical.climb;
         c.fit_row();
       },
       kRetained},
  };
  run_cases(1, cases);
}

// The water era: the inn's eight doors, their leaves moved, a region, one water surface.
void water_era(Chain& c) {
  // Unlike the climb era, both sets are already on schema 3 here.
  c.after.physical.schema = "velquor.v4.physical/3";
  c.before.physical.schema = "velquor.v4.physical/3";
  c.after.physical.water = std::vector<Water>{{"pond", 0, {{0, 500}, {50, 500}, {50, 550}, {0, 550}}}};
  c.after.manifest.placements.push_back(placement("region.a", "region.asset"));
  c.after.manifest.assets["region.asset"] = pin("region.asset");
  // The domain may grow only as the region entry in the provenance states it, so this 2000 and the
  // one in the text below must agree.
  c.after.physical.domain.north[1] = 2000;
  c.doors.schema = std::string(workday::kDoorsSchemaV3);
  std::string ids;
  std::string names;
  for (std::uint16_t i = 0; i < 8; ++i) {
    // The doors are added to the new document alone, as the constructor has already copied the
    // earlier ones into the predecessor. The provenance lists grow in the same loop, so they name
    // the same doors, 20 to 27.
    c.doors.doors.push_back(door(static_cast<std::uint16_t>(20 + i), i % 2, 2));
    ids += (i ? "," : "") + std::to_string(20 + i);
    names += std::string(i ? "," : "") + "\"door" + std::to_string(20 + i) + "\"";
  }
  // A turned placement is refused in row 0; here the inn_doors entry lets a door leaf be moved and
  // turned, though not scaled.
  c.after.manifest.placements[1].position = {3, 0, 4};
  c.after.manifest.placements[1].yaw = 1.5f;
  c.selection.provenance = value(
      R"([{"inn_doors":{"approval":"M-26","doors":[)" + ids + R"(],"placements":[)" + names +
      R"(],"withdrawn":{"floors":[],"solids":[]}}},)"
      R"({"region":{"domain":{"east":[-1000,1000],"north":[-1000,2000]},"placements":["region.a"],"assets":["region.asset"]}},)"
      R"({"append":"water","appended":[0,1],"bed":{"solids":[]}}])");
  c.fit_row();
}

TEST(TraversalComparison, WaterEraAdoptsAndHandsOverToItsAppends) {
  const Case cases[] = {
      {"the water era", water_era, ""},
      {"a leaf at the predecessor's placement count",
       [](Chain& c) {
         water_era(c);
         // Index 2 is region.a, which exists only in the new set. The predecessor's placements end
         // at 1, and an inn leaf must be one of those.
         c.doors.doors.back().placement_index = 2;
       },
       "traversal inn leaf placement"},
      {"a leaf scaled",
       [](Chain& c) {
         water_era(c);
         c.after.manifest.placements[1].scale[1] = 3;
       },
       kRoles},
      {"a retained door changed",
       [](Chain& c) {
         water_era(c);
         c.doors.doors[0].pivot_enu_mm[0] = 1;
       },
       kRetained},
      {"a solid over the new water",
       [](Chain& c) {
         water_era(c);
         // Changed alike in both sets, so the solid still counts as retained. At 10, 510 it falls
         // within the pond's 0 to 50 by 500 to 550, and the bed lists no solids.
         c.before.physical.solids[0] = flat(10, 510, 0);
         c.after.physical.solids[0] = flat(10, 510, 0);
       },
       "water era polygon is met by a solid other than its bed"},
      {"a motion adopted with both digests",
       [](Chain& c) {
         water_era(c);
         c.after.manifest.motion = pin("motion2");
         auto& entries = *c.selection.provenance.as_array();
         // Names the digest before and the digest after, which together admit a changed motion
         // that row 0 refuses.
         entries.push_back(value(R"({"motion":{"predecessor_sha256":")" + digest_of("motion") +
                                 R"(","successor_sha256":")" + digest_of("motion2") + R"("}})"));
       },
       ""},
      {"a motion adopted naming another predecessor",
       [](Chain& c) {
         water_era(c);
         c.after.manifest.motion = pin("motion2");
         auto& entries = *c.selection.provenance.as_array();
         // The successor digest is right but the predecessor digest is the body's, so one matching
         // digest is not enough.
         entries.push_back(value(R"({"motion":{"predecessor_sha256":")" + digest_of("body") +
                                 R"(","successor_sha256":")" + digest_of("motion2") + R"("}})"));
       },
       kRetained},
      {"the predecessor's water not kept first",
       [](Chain& c) {
         water_era(c);
         // The new list holds pond and then older, so the predecessor's surface is not at its
         // front.
         c.before.physical.water = std::vector<Water>{{"old", 0, {{0, 0}, {1, 0}, {1, 1}}}};
         c.after.physical.water->push_back({"older", 0, {{0, 0}, {1, 0}, {1, 1}}});
         c.fit_row();
       },
       kRetained},
  };
  run_cases(4, cases);
}

TEST(TraversalComparison, RelativePredecessorDirectory) {
  Chain c(0);
  c.before.pack_root = "/packs/era/a/b";
  EXPECT_EQ(relative_predecessor_directory(c.before, c.after), "a/b");
  c.before.pack_root = "/packs/era";
  EXPECT_EQ(relative_predecessor_directory(c.before, c.after), std::nullopt);
  c.before.pack_root = "/packs/other";
  EXPECT_EQ(relative_predecessor_directory(c.before, c.after), std::nullopt);
  // Shares the leading text "/packs/era" but is a different directory, so a plain string prefix
  // test would give a wrong answer here.
  c.before.pack_root = "/packs/era2/x";
  EXPECT_EQ(relative_predecessor_directory(c.before, c.after), std::nullopt);
}

}  // namespace
}  // namespace kq::content::traversal
