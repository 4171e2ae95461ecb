/*
 * Checks how the era and route readers turn generic JSON values into records, covering both what
 * they accept and how the error starts for what they refuse. Cases typically take a valid document
 * from the content builder, alter it through the shared path helpers, and hand it to a reader. The
 * outcome text, cut before its position, is then compared by prefix with the expected one. Further
 * checks compare the values read, and show that the array form of a record gives the same result
 * as the object form.
 */
#include "kq/content/captain/captain_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kq/content/captain/captain_test_support.h"
#include "tools/content-pack/captain_pack.h"

namespace kq::content::captain {
namespace {

namespace pack = kq::content_pack;
using namespace testing;

// The record as the array of its members' values in declaration order.
json::Value as_array(const json::Value& object, testing::KeyPath keys) {
  json::Array out;
  // Each listed key has to be present, because `find` gives a null pointer for a missing member
  // and the result is dereferenced at once. For an era this means a selection built with halving.
  for (std::string_view key : keys) out.push_back(*object.find(key));
  return json::Value(std::move(out));
}

// The order has to match the field list declared for Era, since the array form carries no names
// and elements are told apart by position alone. With `halving` last, dropping the final element
// removes just the optional field.
const testing::KeyPath kEraKeys{"schema", "predecessor", "physical_sha256", "art_study_sha256",
                                                       "art",    "route",       "halving"};

TEST(CaptainRecords, EraReading) {
  struct Case {
    const char* name;
    // A function rather than a value, so a case's document is built only when the loop reaches it
    // and no case sees another's changes.
    std::function<json::Value()> value;
    std::string expected;  // "ok", "ok, no halving" or the reader's error up to its position
  };
  const std::vector<Case> cases = {
      {"with halving", [] { return reference_selection(true); }, "ok"},
      {"without the key", [] { return reference_selection(false); }, "ok, no halving"},
      {"halving null", [] {
         // An explicit null counts as absent, just like a missing key.
         json::Value v = reference_selection(false);
         v.set("halving", json::Value{});
         return v;
       }, "ok, no halving"},
      {"halving an empty object", [] {
         // Unlike null, an empty object counts as present, so it is read as halving art and fails
         // on the first field declared there.
         json::Value v = reference_selection(false);
         v.set("halving", json::Value(json::Object{}));
         return v;
       }, "missing field `record`"},
      {"array of seven", [] { return as_array(reference_selection(true), kEraKeys); }, "ok"},
      {"array of six", [] {
         // Six elements is the declared minimum for an era, so the last field is simply left
         // empty.
         json::Value v = as_array(reference_selection(true), kEraKeys);
         v.as_array()->pop_back();
         return v;
       }, "ok, no halving"},
      {"array of seven ending in null", [] {
         json::Value v = as_array(reference_selection(true), kEraKeys);
         v.as_array()->back() = json::Value{};
         return v;
       }, "ok, no halving"},
      {"array of eight", [] {
         // The length reported is the full count of 8; reading does not stop at the seventh
         // element with a vaguer message.
         json::Value v = as_array(reference_selection(true), kEraKeys);
         v.as_array()->push_back(json::Value(1));
         return v;
       }, "invalid length 8, expected struct Era with 7 elements"},
      {"array of five", [] {
         // Cutting to five also removes `route`, which is required. The message still names all 7
         // declared elements, not the minimum of 6.
         json::Value v = as_array(reference_selection(true), kEraKeys);
         v.as_array()->resize(5);
         return v;
       }, "invalid length 5, expected struct Era with 7 elements"},
      {"extra top-level key", [] {
         json::Value v = reference_selection(false);
         v.set("extra", json::Value(1));
         return v;
       }, "unknown field `extra`"},
      {"extra key beside held, stowed and world", [] {
         // Unknown keys are refused in nested records too, not only at the top level.
         json::Value v = reference_selection(false);
         at(v, {"art", "sash"}).set("spare", json::Value(1));
         return v;
       }, "unknown field `spare`"},
      {"a key that differs from joint in case", [] {
         // The joint's text is still there under `Joint`, yet field names match by exact case. The
         // unfamiliar key is reported ahead of the missing `joint`.
         json::Value v = reference_selection(false);
         json::Value& mount = at(v, {"art", "held_mount"});
         mount.set("Joint", *mount.find("joint"));
         erase(v, {"art", "held_mount"}, "joint");
         return v;
       }, "unknown field `Joint`"},
      {"art without motion and ring names motion", [] {
         // Of two missing fields, the one declared first is named.
         json::Value v = reference_selection(false);
         erase(v, {"art"}, "motion");
         erase(v, {"art"}, "ring");
         return v;
       }, "missing field `motion`"},
      {"appearance and motion of the wrong kind fail on appearance", [] {
         // Both members are wrong, and `appearance` comes first in key order, so its fault hides
         // the one in `motion`.
         json::Value v = reference_selection(false);
         at(v, {"art", "appearance"}) = json::Value(1);
         at(v, {"art", "motion"}) = json::Value("x");
         return v;
       }, "invalid type: integer `1`, expected struct FilePin"},
      {"a matrix row of three", [] {
         json::Value v = reference_selection(false);
         (*at(v, {"art", "held_mount", "matrix"}).as_array())[1].as_array()->pop_back();
         return v;
       }, "invalid length 3, expected an array of length 4"},
      {"a matrix row of five", [] {
         json::Value v = reference_selection(false);
         (*at(v, {"art", "held_mount", "matrix"}).as_array())[1].as_array()->push_back(json::Value(0.0));
         return v;
       }, "invalid length 5, expected an array of length 4"},
      {"a matrix of three rows", [] {
         // Rows and the matrix itself are both exact arrays of four, so a missing row gives the
         // same message as a short row.
         json::Value v = reference_selection(false);
         at(v, {"art", "stowed_mount", "matrix"}).as_array()->pop_back();
         return v;
       }, "invalid length 3, expected an array of length 4"},
      {"joint as a number", [] {
         json::Value v = reference_selection(false);
         at(v, {"art", "held_mount", "joint"}) = json::Value(3);
         return v;
       }, "invalid type: integer `3`, expected a string"},
      {"matrix as an object", [] {
         json::Value v = reference_selection(false);
         at(v, {"art", "held_mount", "matrix"}) = json::Value(json::Object{});
         return v;
       }, "invalid type: map, expected an array of length 4"},
      {"an era that is a text", [] { return json::Value("era"); }, "invalid type: string \"era\", expected struct Era"},
  };
  for (const Case& c : cases) {
    const auto era = read_captain_era_value(c.value());
    std::string got = outcome(era);
    // The suffix makes an absent halving visible in the text, so a case expecting "ok, no halving"
    // fails if one was read.
    if (era && !era->halving) got += ", no halving";
    EXPECT_TRUE(got.starts_with(c.expected)) << c.name << ": " << got;
  }
}

// Replaces the last row with the integers 0, 0, 0, 1 and expects the corner to read as 1.0. The
// other two numbers sit in rows left as built, and show that indexing is row first, then column:
// [0][3] is the first component of the translation.
TEST(CaptainRecords, MatrixIntegersReadAsFloatsAndAMountReadsFromItsArray) {
  json::Value v = reference_selection(false);
  json::Value& matrix = at(v, {"art", "stowed_mount", "matrix"});
  (*matrix.as_array())[3] = json::Value(json::Array{json::Value(0), json::Value(0), json::Value(0), json::Value(1)});
  const auto era = read_captain_era_value(v);
  ASSERT_TRUE(era) << era.error().text();
  EXPECT_EQ(era->art.stowed_mount.matrix[3][3], 1.0);
  EXPECT_EQ(era->art.stowed_mount.matrix[0][3], -0.07);
  EXPECT_EQ(era->art.held_mount.matrix[1][0], 0.96917724609375);

  json::Value arrayed = reference_selection(false);
  json::Value& mount = at(arrayed, {"art", "held_mount"});
  // Only this mount becomes an array while the records around it stay objects, so the two forms
  // may be mixed level by level.
  mount = as_array(mount, {"joint", "matrix"});
  const auto again = read_captain_era_value(arrayed);
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ(again->art.held_mount, read_captain_era_value(reference_selection(false))->art.held_mount);
}

TEST(CaptainRecords, RouteReading) {
  const auto route = [] { return parse(pack::captain_route_text()); };
  // Each call parses the route afresh, so cases stay independent. A path that does not exist would
  // be created as a new member instead of failing, so keys have to be spelled as in the route.
  const auto with = [&](testing::KeyPath path, json::Value value) {
    json::Value v = route();
    at(v, path) = std::move(value);
    return v;
  };
  const auto knot = [](std::initializer_list<json::Value> values) { return json::Value(json::Array(values)); };
  const auto with_knot = [&](json::Value k) {
    // Index 3 is the fourth knot, so the builder's route needs at least four.
    json::Value v = route();
    (*at(v, {"knots_mm"}).as_array())[3] = std::move(k);
    return v;
  };
  struct Case {
    const char* name;
    json::Value value;
    std::string expected;
  };
  // `drop_mm` sorts before `step_up_mm` but is declared after it. The expected error names
  // `step_up_mm`, which shows that missing fields are reported in declaration order, not key
  // order.
  json::Value no_steps = route();
  erase(no_steps, {"body"}, "drop_mm");
  erase(no_steps, {"body"}, "step_up_mm");
  json::Value body_extra = route();
  at(body_extra, {"body"}).set("toe_mm", json::Value(1));
  json::Value arrayed = route();
  // The body is converted before the route around it, because it can no longer be reached by key
  // once the route is an array.
  at(arrayed, {"body"}) = as_array(*arrayed.find("body"), {"half_width_mm", "clearance_height_mm", "step_up_mm",
                                                          "drop_mm", "wall_foot_allowance_mm"});
  arrayed = as_array(arrayed, {"schema", "region_packet_sha256", "route_source_sha256", "calendar_sha256", "body",
                               "walk_mm_s", "knots_mm"});
  // Every route field is required, so six elements fail here although an era accepts six.
  json::Value six = arrayed;
  six.as_array()->pop_back();
  json::Value eight = arrayed;
  eight.as_array()->push_back(json::Value(0));
  // This pair shows which of two faults wins. `zone` sorts after `walk_mm_s`, so the bad speed is
  // met first; `aside` sorts before it, so the unknown key is.
  json::Value bad_walk_late_key = with({"walk_mm_s"}, json::Value(1800.0));
  bad_walk_late_key.set("zone", json::Value(1));
  json::Value bad_walk_early_key = with({"walk_mm_s"}, json::Value(1800.0));
  bad_walk_early_key.set("aside", json::Value(1));
  // The number cases sit on the edges of the types: 4294967295 is the largest u32 and one more is
  // refused, while -2147483648 is the smallest i32 and 2147483648 is one past the largest. An
  // empty knot list reads as ok because the reader sets no minimum for it.
  const std::vector<Case> cases = {
      {"the builder's route", route(), "ok"},
      {"speed 1800.0", with({"walk_mm_s"}, json::Value(1800.0)), "invalid type: floating point `1800.0`, expected u32"},
      {"speed -1", with({"walk_mm_s"}, json::Value(-1)), "invalid value: integer `-1`, expected u32"},
      {"speed 4294967296", with({"walk_mm_s"}, json::Value(std::uint64_t{4294967296})),
       "invalid value: integer `4294967296`, expected u32"},
      {"speed 4294967295", with({"walk_mm_s"}, json::Value(std::uint64_t{4294967295})), "ok"},
      {"knot of two", with_knot(knot({json::Value(0), json::Value(0)})), "invalid length 2, expected an array of length 3"},
      {"knot of four", with_knot(knot({json::Value(0), json::Value(0), json::Value(0), json::Value(0)})),
       "invalid length 4, expected an array of length 3"},
      {"coordinate 2147483648", with_knot(knot({json::Value(std::uint64_t{2147483648}), json::Value(0), json::Value(0)})),
       "invalid value: integer `2147483648`, expected i32"},
      {"coordinate -2147483648",
       with_knot(knot({json::Value(std::int64_t{-2147483648}), json::Value(0), json::Value(0)})), "ok"},
      {"knot not an array", with_knot(json::Value(5)), "invalid type: integer `5`, expected an array of length 3"},
      {"no knots", with({"knots_mm"}, json::Value(json::Array{})), "ok"},
      {"body without drop and step up", no_steps, "missing field `step_up_mm`"},
      {"body with an extra key", body_extra, "unknown field `toe_mm`"},
      {"route and body as arrays", arrayed, "ok"},
      {"array of six", six, "invalid length 6, expected struct Route with 7 elements"},
      {"array of eight", eight, "invalid length 8, expected struct Route with 7 elements"},
      {"bad speed before an undeclared key", bad_walk_late_key, "invalid type: floating point `1800.0`"},
      {"undeclared key before a bad speed", bad_walk_early_key, "unknown field `aside`"},
  };
  for (const Case& c : cases) {
    const std::string got = outcome(read_captain_route_value(c.value));
    EXPECT_TRUE(got.starts_with(c.expected)) << c.name << ": " << got;
  }
  const auto read = read_captain_route_value(arrayed);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, *read_captain_route_value(route()));
}

}  // namespace
}  // namespace kq::content::captain
