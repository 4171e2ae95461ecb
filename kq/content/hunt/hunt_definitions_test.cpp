/*
 * Checks the admission of hunt definitions by its exact outcome text, so both the rule that fires
 * and its place in the order are covered. The row tests begin with the packed reference document,
 * change a field or two and run the row check, with either the compiled-in roster or a copy that
 * follows the change. The document test edits the JSON text itself to reach the size limit and the
 * reader's errors. A further test calls the roster comparison directly to reach its registry
 * lookup.
 */
#include "kq/content/hunt/hunt_definitions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kq/content/chain/embedded_documents.h"
#include "tools/content-pack/hunt_pack.h"

namespace kq::content::hunt {
namespace {

namespace pack = kq::content_pack;

// Turns a result into one string, so a table row can state success or an error text in the same
// column.
std::string outcome(const Result<Definitions>& result) {
  return result ? std::string("admitted") : result.error().text();
}
std::string outcome(const Status& status) { return status ? std::string("ok") : status.error().text(); }

// Parses the packed document anew on each call, so a caller may alter what it gets without
// touching the next case. If admission fails, the expectation records the error and an empty value
// is returned in place of reading a result that holds none.
Definitions reference() {
  auto d = check_hunt_definitions(to_bytes(pack::hunt_definitions()));
  EXPECT_TRUE(d) << d.error().text();
  return d ? *d : Definitions{};
}

// The compiled-in roster with the quarry of the definitions' unit holding their values, so that
// the rules after the roster comparison can be reached with any of them.
Roster roster_following(const Definitions& d) {
  // The first dereference opens the result and the second follows the pointer, so this is a copy
  // and the compiled-in roster stays as it was.
  Roster roster = **embedded_roster();
  for (auto& row : roster.rows) {
    if (row.unit != d.unit) continue;
    // Only the spawn, ranges, delay and windows follow the definitions. The loot is left alone, so
    // a case that uses this roster must keep the item and reward fields as authored or it stops at
    // the roster comparison.
    row.quarry->spawn = d.spawn;
    row.quarry->bounds_east = d.bounds_east;
    row.quarry->bounds_north = d.bounds_north;
    row.quarry->respawn_delay_ticks = d.respawn_delay_ticks;
    row.quarry->spawn_windows = d.spawn_windows;
  }
  return roster;
}

// Each row names a change and the one text expected from it. Changes to values that the quarry row
// repeats need roster_follows to get past the comparison; the body, flight and collection values
// are not in that comparison and need no such help.
TEST(HuntDefinitions, Rows) {
  struct Case {
    const char* name;
    bool roster_follows;  // the quarry row is changed with the definitions
    std::function<void(Definitions&)> change;
    const char* text;
  };
  // Identity is tested first: the row that sets both armor to 1 and unit to 7 breaks two rules and
  // must still report this text.
  const auto identity = "hunt authored mechanic identity";
  // The roster comes before the bounds: a spawn of 0 east together with one leg per burst would
  // also break later rules, yet this text is expected.
  const auto roster = "hunt definitions differ from the roster row";
  // The rejected windows each break one comparison: {0, 100}, {99, 200} starts at 99 before the
  // previous end of 100, {100, 100} has no length, and an end of 518401 is one tick past the day.
  // An end of exactly 518400 is accepted.
  const auto windows = "hunt spawn window bounds/order";
  // A span of 100000 is accepted and 100001 refused. The range from -1000001 to -990000 spans only
  // 10001, so it is refused for where it lies and not for its width. The widest case spans
  // 4294967295, which a signed 32-bit subtraction could not hold.
  const auto roaming = "hunt roaming bounds";
  // A spawn exactly on a corner of the ranges is accepted, while one unit outside is refused. For
  // the body, a fifth value of 9999 passes beside a second of 10000, but 100 beside 100 fails.
  const auto spawn_body = "hunt spawn/body bounds";
  // Equal threat and safe radii are the accepted edge, and one less for the safe radius is
  // refused. Legs per burst must be exactly 2, so both 1 and 3 are tried.
  const auto fleeing = "hunt fleeing bounds";
  const auto collection = "hunt collection bounds";
  using W = std::vector<std::array<std::uint64_t, 2>>;
  // The groups stand in the order in which the checks run. A new case should break only the rule
  // it is meant for, unless it tests precedence, because an earlier failure hides the later ones.
  const std::vector<Case> cases = {
      {"as authored", false, [](Definitions&) {}, "ok"},
      // Authored identity.
      {"another schema", false, [](Definitions& d) { d.schema = "velquor.v4.hunt-definitions/2"; }, identity},
      {"not for qualification", false, [](Definitions& d) { d.qualification_only = false; }, identity},
      {"another encounter", false, [](Definitions& d) { d.encounter = "qualification.cloverhollow.fox"; }, identity},
      {"another label", false, [](Definitions& d) { d.label = "Meadow hare"; }, identity},
      {"another species", false, [](Definitions& d) { d.species = "animal.fox"; }, identity},
      {"other hit points", false, [](Definitions& d) { d.hit_points = 131; }, identity},
      {"armor", false, [](Definitions& d) { d.armor = 1; }, identity},
      {"another damage response", false, [](Definitions& d) { d.damage_response_percent[2] = 99; }, identity},
      {"retaliating", false, [](Definitions& d) { d.retaliates = true; }, identity},
      {"another day", false, [](Definitions& d) { d.day_ticks = 518401; }, identity},
      {"identity before the roster", false, [](Definitions& d) { d.armor = 1; d.unit = 7; }, identity},
      // The roster's quarry row.
      {"a unit of staff", false, [](Definitions& d) { d.unit = 7; }, roster},
      {"a unit the roster lacks", false, [](Definitions& d) { d.unit = 99; }, roster},
      {"another hare of the roster", false, [](Definitions& d) { d.unit = 10; }, roster},
      {"another spawn height", false, [](Definitions& d) { d.spawn[2] = 41999; }, roster},
      {"other east bounds", false, [](Definitions& d) { d.bounds_east[0] = 82001; }, roster},
      {"other north bounds", false, [](Definitions& d) { d.bounds_north[1] = 44999; }, roster},
      {"another respawn delay", false, [](Definitions& d) { d.respawn_delay_ticks = 7201; }, roster},
      {"one window fewer", false, [](Definitions& d) { d.spawn_windows.pop_back(); }, roster},
      {"another window", false, [](Definitions& d) { d.spawn_windows[1][0] = 388801; }, roster},
      {"another item definition", false, [](Definitions& d) { d.item_definition = 4; }, roster},
      {"another item", false, [](Definitions& d) { d.item_semantic_id = "ingredient.fish"; }, roster},
      {"another reward quantity", false, [](Definitions& d) { d.reward_quantity = 2; }, roster},
      {"another reward numerator", false, [](Definitions& d) { d.reward_numerator = 2; }, roster},
      {"another reward denominator", false, [](Definitions& d) { d.reward_denominator = 9; }, roster},
      {"the roster before the bounds", false,
       [](Definitions& d) { d.spawn[0] = 0; d.flee.legs_per_burst = 1; }, roster},
      // Spawn windows.
      {"no window", true, [](Definitions& d) { d.spawn_windows.clear(); }, "hunt spawn window count"},
      {"four windows", true,
       [](Definitions& d) { d.spawn_windows = W{{0, 100}, {100, 200}, {200, 300}, {300, 518400}}; }, "ok"},
      {"five windows", true,
       [](Definitions& d) { d.spawn_windows = W{{0, 100}, {100, 200}, {200, 300}, {300, 400}, {400, 500}}; },
       "hunt spawn window count"},
      {"overlapping windows", true, [](Definitions& d) { d.spawn_windows = W{{0, 100}, {99, 200}}; }, windows},
      {"windows out of order", true, [](Definitions& d) { d.spawn_windows = W{{100, 200}, {0, 50}}; }, windows},
      {"an empty window", true, [](Definitions& d) { d.spawn_windows = W{{100, 100}}; }, windows},
      {"a reversed window", true, [](Definitions& d) { d.spawn_windows = W{{200, 100}}; }, windows},
      {"a window past the day", true, [](Definitions& d) { d.spawn_windows = W{{0, 518401}}; }, windows},
      // Roaming ranges.
      {"east range of 100000", true,
       [](Definitions& d) { d.bounds_east = {0, 100000}; d.spawn[0] = 50000; }, "ok"},
      {"east range of 100001", true,
       [](Definitions& d) { d.bounds_east = {0, 100001}; d.spawn[0] = 50000; }, roaming},
      {"an empty east range", true, [](Definitions& d) { d.bounds_east = {5, 5}; d.spawn[0] = 5; }, roaming},
      {"a range past a kilometre", true,
       [](Definitions& d) { d.bounds_north = {-1000001, -990000}; d.spawn[1] = -995000; }, roaming},
      {"a range whose span overflows 32 bits", true,
       [](Definitions& d) { d.bounds_north = {-2147483647 - 1, 2147483647}; }, roaming},
      // Spawn and body.
      {"spawn on a corner", true,
       [](Definitions& d) { d.spawn = {d.bounds_east[1], d.bounds_north[0], 0}; }, "ok"},
      {"spawn west of the range", true, [](Definitions& d) { d.spawn[0] = d.bounds_east[0] - 1; }, spawn_body},
      {"spawn north of the range", true, [](Definitions& d) { d.spawn[1] = d.bounds_north[1] + 1; }, spawn_body},
      {"spawn far above", true, [](Definitions& d) { d.spawn[2] = 1000001; }, spawn_body},
      {"body at its bounds", false, [](Definitions& d) { d.body = {1, 10000, 0, 0, 9999}; }, "ok"},
      {"body without a first value", false, [](Definitions& d) { d.body = {0, 10000, 0, 0, 9999}; }, spawn_body},
      {"body fifth as the second", false, [](Definitions& d) { d.body = {1, 100, 0, 0, 100}; }, spawn_body},
      {"body negative", false, [](Definitions& d) { d.body = {1, 100, -1, 0, 0}; }, spawn_body},
      {"body past 10000", false, [](Definitions& d) { d.body = {1, 100, 0, 10001, 0}; }, spawn_body},
      // Flight.
      {"safe radius as the threat radius", false,
       [](Definitions& d) { d.flee.safe_radius_mm = d.flee.threat_radius_mm; }, "ok"},
      {"safe radius within the threat radius", false,
       [](Definitions& d) { d.flee.safe_radius_mm = d.flee.threat_radius_mm - 1; }, fleeing},
      {"safe radius past 100000", false, [](Definitions& d) { d.flee.safe_radius_mm = 100001; }, fleeing},
      {"no threat radius", false, [](Definitions& d) { d.flee.threat_radius_mm = 0; }, fleeing},
      {"no reaction", false, [](Definitions& d) { d.flee.reaction_ticks = 0; }, fleeing},
      {"reaction 3601", false, [](Definitions& d) { d.flee.reaction_ticks = 3601; }, fleeing},
      {"no leg", false, [](Definitions& d) { d.flee.leg_ticks = 0; }, fleeing},
      {"one leg a burst", false, [](Definitions& d) { d.flee.legs_per_burst = 1; }, fleeing},
      {"three legs a burst", false, [](Definitions& d) { d.flee.legs_per_burst = 3; }, fleeing},
      {"no rest", false, [](Definitions& d) { d.flee.rest_ticks = 0; }, fleeing},
      {"speed 10000", false, [](Definitions& d) { d.flee.speed_mm_s = 10000; }, "ok"},
      {"speed 10001", false, [](Definitions& d) { d.flee.speed_mm_s = 10001; }, fleeing},
      {"no zigzag", false, [](Definitions& d) { d.flee.zigzag_angle_millidegrees = 0; }, fleeing},
      {"zigzag of a right angle", false, [](Definitions& d) { d.flee.zigzag_angle_millidegrees = 90000; }, fleeing},
      // Collection.
      {"no collection radius", false, [](Definitions& d) { d.collection.horizontal_radius_mm = 0; }, collection},
      {"collection radius 10001", false, [](Definitions& d) { d.collection.horizontal_radius_mm = 10001; },
       collection},
      {"no height allowances", false,
       [](Definitions& d) {
         // Both heights have an upper bound only, so zero is valid here, unlike the horizontal
         // radius, whose minimum is 1.
         d.collection.maximum_foot_height_difference_mm = 0;
         d.collection.obstruction_anchor_height_mm = 0;
       },
       "ok"},
      {"foot height 10001", false, [](Definitions& d) { d.collection.maximum_foot_height_difference_mm = 10001; },
       collection},
      {"anchor height 10001", false, [](Definitions& d) { d.collection.obstruction_anchor_height_mm = 10001; },
       collection},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh reference for each case keeps one change from leaking into the next.
    Definitions d = reference();
    c.change(d);
    // The roster copy is built after the change, so it picks up the altered values. The other
    // branch also exercises the loading of the compiled-in roster.
    if (c.roster_follows) {
      EXPECT_EQ(outcome(check_hunt_definition_rows(d, roster_following(d))), c.text);
    } else {
      EXPECT_EQ(outcome(check_hunt_definition_rows(d)), c.text);
    }
  }
}

TEST(HuntDefinitions, RosterRowNeedsItsLootGoodInTheRegistry) {
  const Definitions d = reference();
  Roster roster = **embedded_roster();
  // Establishes that the untouched pair matches, so the two later mismatches come from the edits
  // made below.
  EXPECT_TRUE(hunt_matches_roster_row(roster, d));
  for (auto& row : roster.rows) {
    if (row.unit == d.unit) row.quarry->loot.good = "ingredient.unicorn";
  }
  Definitions named = d;
  // The definitions take the new name as well, so both sides agree on it and the missing registry
  // entry is what makes the match fail. Without this line the differing names alone would give
  // false.
  named.item_semantic_id = "ingredient.unicorn";
  EXPECT_FALSE(hunt_matches_roster_row(roster, named));
  for (auto& row : roster.rows) {
    // With the quarry gone the row is still found by its unit, but it no longer describes a hunted
    // animal, and the match ends before any loot is read.
    if (row.unit == d.unit) row.quarry.reset();
  }
  EXPECT_FALSE(hunt_matches_roster_row(roster, d));
}

TEST(HuntDefinitions, Documents) {
  const std::string text = pack::hunt_definitions();
  // Replaces the first occurrence in a copy of the document. The expectation guards against a
  // fragment that is no longer there, which would leave the case testing the unedited text.
  const auto with = [](std::string document, const std::string& from, const std::string& to) {
    const auto at = document.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? document : document.replace(at, from.size(), to);
  };
  // Trailing spaces are valid JSON whitespace, so padding alters the size and nothing else: 8192
  // bytes are admitted and 8193 are not. The document must be shorter than the requested size, as
  // resize would otherwise cut it.
  const auto padded = [](std::string document, std::size_t size) {
    document.resize(size, ' ');
    return document;
  };
  struct Case {
    const char* name;
    std::string document;
    std::string text;
  };
  // The 8193 brackets show that size is tested before parsing, since they would otherwise give a
  // syntax error. In the case with seven flee values, the old object moves under another key so
  // the text stays well formed. The expected columns depend on the exact packed text, so a change
  // of length ahead of the flee member moves them.
  const std::vector<Case> cases = {
      {"as authored", text, "admitted"},
      {"8192 bytes", padded(text, 8192), "admitted"},
      {"8193 bytes", padded(text, 8193), "hunt definition reservation"},
      {"8193 bytes that are not JSON", std::string(8193, '['), "hunt definition reservation"},
      {"another schema", with(text, "hunt-definitions/1", "hunt-definitions/2"), "hunt authored mechanic identity"},
      {"reaction past 16 bits", with(text, "\"reaction_ticks\":6", "\"reaction_ticks\":65536"),
       "invalid value: integer `65536`, expected u16 at line 1 column 682"},
      {"a negative threat radius", with(text, "\"threat_radius_mm\":4000", "\"threat_radius_mm\":-1"),
       "invalid value: integer `-1`, expected u32 at line 1 column 634"},
      {"flee of seven", with(text, "\"flee\":{", "\"flee\":[1,1,1,1,2,1,1],\"x\":{"),
       "invalid length 7, expected struct Flee with 8 elements at line 1 column 627"},
      {"an undeclared member", with(text, "\"armor\"", "\"armour\":0,\"armor\""),
       "unknown field `armour`, expected one of `schema`, `qualification_only`, `encounter`, `label`, "
       "`species`, `unit`, `item_definition`, `item_semantic_id`, `hit_points`, `armor`, "
       "`damage_response_percent`, `retaliates`, `reward_quantity`, `reward_numerator`, "
       "`reward_denominator`, `respawn_delay_ticks`, `day_ticks`, `spawn_windows`, `spawn`, "
       "`bounds_east`, `bounds_north`, `body`, `flee`"},  // cut to 384 characters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares the whole text, including line and column, so a change in the reader's wording
    // shows up here too.
    EXPECT_EQ(outcome(check_hunt_definitions(to_bytes(c.document))), c.text);
  }
}

}  // namespace
}  // namespace kq::content::hunt
