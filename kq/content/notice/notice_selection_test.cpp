/*
 * Tests whether a later scene still counts as keeping the notice board, along both routes of the
 * selection check. One base set has the expedition directly over its recovery scene, the other has
 * traversal era records stacked above the expedition, and the second is built from the first.
 * Tables of small edits then break one condition at a time and state whether the board is still
 * accepted. Identities and triangles are made from small numbers, so equal numbers mean equal
 * values.
 */
#include "kq/content/notice/notice_selection.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kq/content/chain/content_digest.h"

namespace kq::content {
namespace {

// Only the first byte varies, so different numbers give different identities, and the fixed last
// byte keeps each of them from being all zeros.
Identity id(std::uint8_t n) {
  Identity d{};
  d[0] = n;
  d[31] = 0x5a;
  return d;
}

Triangle row(std::int32_t n) { return {Point{n, 0, 0}, Point{n + 1, 0, 0}, Point{n, 1, 0}}; }

// Row i depends only on first + i, so with the same start a shorter list is a prefix of a longer
// one: rows(10) begins rows(20).
std::vector<Triangle> rows(std::int32_t count, std::int32_t first = 0) {
  std::vector<Triangle> out;
  for (std::int32_t i = 0; i < count; ++i) out.push_back(row(first + i));
  return out;
}

const Identity kScene = id(1);       // the scene the catalogue pins: the expedition's predecessor
const Identity kExpedition = id(2);  // the expedition era
const Digest kPhysical = id(3);      // the expedition presentation's physical digest

NoticePins pins() {
  // The pins hold a view of this text, so it is static to outlive the call.
  static const std::string scene = hex_text(kScene);
  NoticePins p = compiled_notice_pins();
  p.scene_sha256 = scene;
  return p;
}

// The expedition just admitted over the recovery scene the catalogue pins.
ContentSet expedition_over_recovery_scene() {
  ContentSet set;
  set.current_identity = kExpedition;
  set.manifest.physical.sha256 = hex_text(kPhysical);
  set.physical.floors = rows(20);
  set.physical.solids = rows(2000);
  WorkdayPart& w = set.workday.emplace();
  ExpeditionPart& e = w.expedition_part.emplace();
  e.identity = kExpedition;
  e.pin = kPhysical;
  e.contract.predecessor_digest = kScene;
  // Taken after the floors and solids are filled in; later edits to the set's own rows leave this
  // copy as the reference they are compared with.
  e.contract.physical = set.physical;
  RecoveryPart& r = w.recovery_part.emplace();
  r.identity = id(4);
  r.scene = kScene;
  r.scene_record.emplace();
  // Ten floors and 1600 solids are prefixes of the scene's 20 and 2000, which is what keeping the
  // recovery rows means.
  r.scene_record->physical.floors = rows(10);
  r.scene_record->physical.solids = rows(1600);
  return set;
}

// `count` traversal eras above the expedition, each with its own physical digest; the newest is
// current, its scene keeping the expedition's solids.
ContentSet traversal_eras(std::uint8_t count) {
  ContentSet set = expedition_over_recovery_scene();
  // The route through era records does not read the recovery part, so these sets do without it.
  set.workday->recovery_part.reset();
  Identity below = kExpedition;
  for (std::uint8_t k = 0; k < count; ++k) {
    // Each record names the era below as its predecessor: with a count of 3, era 102 leads to 101,
    // then 100, then the expedition, id(2).
    const EraRecord record{below, id(static_cast<std::uint8_t>(100 + k)), id(static_cast<std::uint8_t>(200 + k))};
    set.workday->era_records.push_back(record);
    below = record.identity;
  }
  set.current_identity = below;
  // Needs a count of at least 1, as there is no last record otherwise.
  set.manifest.physical.sha256 = hex_text(set.workday->era_records.back().pin);
  return set;
}

struct Case {
  const char* name;
  std::function<void(ContentSet&)> edit;
  bool selected;
};

void expect_cases(const ContentSet& base, std::span<const Case> cases) {
  for (const auto& c : cases) {
    ContentSet set = base;
    c.edit(set);
    EXPECT_EQ(check_notice_selection_digest(set, pins()), c.selected) << c.name;
  }
}

TEST(NoticeSelectionDigest, ExpeditionOverTheRecoveryScene) {
  const Case cases[] = {
      {"kept rows and the expedition's physical", [](ContentSet&) {}, true},
      {"no workday", [](ContentSet& s) { s.workday.reset(); }, false},
      {"current identity not loaded", [](ContentSet& s) { s.current_identity = id(9); }, false},
      {"no expedition", [](ContentSet& s) { s.workday->expedition_part.reset(); }, false},
      {"no recovery part", [](ContentSet& s) { s.workday->recovery_part.reset(); }, false},
      {"no recovery scene", [](ContentSet& s) { s.workday->recovery_part->scene.reset(); }, false},
      {"expedition over another scene",
       [](ContentSet& s) {
         // Both values change together, so they still agree with each other and just the
         // comparison with the pinned scene can fail. The next case changes one of them to break
         // that agreement instead.
         s.workday->expedition_part->contract.predecessor_digest = id(7);
         s.workday->recovery_part->scene = id(7);
       },
       false},
      {"recovery scene not the expedition's predecessor", [](ContentSet& s) { s.workday->recovery_part->scene = id(7); },
       false},
      {"a recovery floor changed", [](ContentSet& s) { s.physical.floors[3] = row(500); }, false},
      {"more recovery solids than the scene", [](ContentSet& s) { s.workday->recovery_part->scene_record->physical.solids = rows(2001); },
       false},
      {"other physical pin", [](ContentSet& s) { s.manifest.physical.sha256 = hex_text(id(8)); }, false},
  };
  expect_cases(expedition_over_recovery_scene(), cases);
}

// Rows 416, 417 and 1500 are compared with the expedition's, so a change to row 1501 is accepted.
// A list of 1500 solids ends at row 1499 and is refused for its length, although both paper faces
// are kept.
TEST(NoticeSelectionDigest, AfterTraversalEras) {
  const Case cases[] = {
      {"records back to the expedition", [](ContentSet&) {}, true},
      {"solid 416 changed", [](ContentSet& s) { s.physical.solids[416] = row(-1); }, false},
      {"solid 1500 changed", [](ContentSet& s) { s.physical.solids[1500] = row(-1); }, false},
      {"other solids changed", [](ContentSet& s) { s.physical.solids[1501] = row(-1); }, true},
      {"1500 solids, 416 and 417 kept", [](ContentSet& s) { s.physical.solids.resize(1500); }, false},
      {"other physical pin", [](ContentSet& s) { s.manifest.physical.sha256 = hex_text(id(8)); }, false},
      {"records leading elsewhere", [](ContentSet& s) { s.workday->era_records.front().predecessor = id(9); }, false},
  };
  expect_cases(traversal_eras(3), cases);
}

TEST(NoticeSelectionDigest, WalkIsBoundedByTheChainDepth) {
  // As many traversal eras as a chain can hold lead back; one more is past the depth bound.
  EXPECT_TRUE(check_notice_selection_digest(traversal_eras(22), pins()));
  // Each record on the way back costs one step, so this chain takes 23 steps where the one above
  // takes 22.
  EXPECT_FALSE(check_notice_selection_digest(traversal_eras(23), pins()));
  // Two records naming each other: the walk would never end.
  ContentSet cycle = traversal_eras(2);
  // Era 100 now points to 101 and 101 to 100, so the expedition is never reached and the step
  // limit ends the walk with a refusal.
  cycle.workday->era_records.front().predecessor = cycle.workday->era_records.back().identity;
  EXPECT_FALSE(check_notice_selection_digest(cycle, pins()));
}

}  // namespace
}  // namespace kq::content
