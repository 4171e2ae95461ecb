/*
 * Tests how the workday records are read and written, and how seed rows are ordered. Both tables
 * run their texts through one helper that reads a record and writes it again, or gives the error
 * behind a fixed prefix. One table expects the exact encoding, the other a refusal with a given
 * piece of text. The last test needs no JSON and works on seed rows in a std::set.
 */
#include "kq/content/workday_era/workday_definition_records.h"

#include <gtest/gtest.h>

#include <set>

namespace kq::content::workday {
namespace {

// Gives a plain string for either outcome, so that one table can mix record types: each
// instantiation fits the same std::function.
template <class T>
std::string reread(std::string_view text) {
  const auto value = json::read<T>(text);
  return value ? json::write_canonical(*value) : "error: " + value.error().text();
}

TEST(WorkdayDefinitionRecords, FormsReadToOneEncoding) {
  struct Case {
    std::string name;
    std::function<std::string(std::string_view)> read;
    std::string text;
    std::string encoding;
  };
  // The inputs vary what the encoding must even out: key order, spaces, object or array form. Some
  // sit on an edge of their type, such as -2147483648 for a coordinate and 255 for a phase.
  const std::vector<Case> cases = {
      {"station object", reread<Station>, R"({ "position":[1,-2,3], "semantic_id":"smith", "id":1 })",
       R"({"id":1,"semantic_id":"smith","position":[1,-2,3]})"},
      {"station array", reread<Station>, R"([1,"smith",[1,-2,3]])",
       R"({"id":1,"semantic_id":"smith","position":[1,-2,3]})"},
      {"waypoint without door action", reread<Waypoint>, R"({"position":[0,0,0]})",
       R"({"position":[0,0,0],"door_action":null})"},
      {"waypoint array with null", reread<Waypoint>, R"([[0,0,0],null])",
       R"({"position":[0,0,0],"door_action":null})"},
      {"door action with no doors", reread<Waypoint>, R"([[0,0,0],[[],false]])",
       R"({"position":[0,0,0],"door_action":{"doors":[],"open":false}})"},
      {"approach as three bounds", reread<Approach>, R"([[1,2],[3,4],[5,6]])",
       R"({"east_mm":[1,2],"north_mm":[3,4],"up_mm":[5,6]})"},
      {"route without waypoints", reread<Route>, R"({"id":1,"version":2,"from":1,"to":2,"waypoints":[]})",
       R"({"id":1,"version":2,"from":1,"to":2,"waypoints":[]})"},
      {"smallest coordinate", reread<Station>, R"([1,"a",[-2147483648,0,0]])",
       R"({"id":1,"semantic_id":"a","position":[-2147483648,0,0]})"},
      {"escaped text", reread<Commodity>, "[1,\"a\\\"\\u0001\\n\",3]",
       R"({"id":1,"semantic_id":"a\"\u0001\n","stack_limit":3})"},
      {"service site", reread<ServiceSite>, R"([255,2,{"east_mm":[1,2],"north_mm":[3,4],"up_mm":[5,6]}])",
       R"({"phase":255,"station":2,"approach":{"east_mm":[1,2],"north_mm":[3,4],"up_mm":[5,6]}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.read(c.text), c.encoding) << c.name;
  // Counts the compact form: 8 characters through the id's comma, 22 for the semantic id with its
  // comma, 20 for the position and closing brace.
  EXPECT_EQ(json::write_canonical(*json::read<Station>(R"([1,"smith",[1,-2,3]])")).size(), 50u);
}

TEST(WorkdayDefinitionRecords, ReaderRefusals) {
  struct Case {
    std::string name;
    std::function<std::string(std::string_view)> read;
    std::string text;
    std::string fragment;  // expected in the error text
  };
  // A fragment of "error" asks only for a refusal, since the helper's prefix already holds that
  // word. The numeric cases lie one step outside the type, like 65536 for 16 bits, or have the
  // wrong form, like 1.0 for an integer.
  const std::vector<Case> cases = {
      {"waypoint array with the position alone", reread<Waypoint>, R"([[0,0,0]])",
       "struct Waypoint with 2 elements"},
      {"position of two numbers", reread<Station>, R"([1,"a",[0,0]])", "an array of length 3"},
      {"position of four numbers", reread<Station>, R"([1,"a",[0,0,0,0]])", "error"},
      {"coordinate above 32 bits", reread<Station>, R"([1,"a",[2147483648,0,0]])", "error"},
      {"coordinate with a fraction", reread<Station>, R"([1,"a",[1.0,0,0]])", "error"},
      {"home station 65536", reread<Actor>, R"([1,"a",[0,0,0],0,65536,"r"])", "error"},
      {"negative stack limit", reread<Commodity>, R"([1,"a",-1])", "error"},
      {"phase 256", reread<ServiceSite>, R"([256,1,[[0,0],[0,0],[0,0]]])", "error"},
      {"undeclared key", reread<Station>, R"({"id":1,"semantic_id":"a","position":[0,0,0],"label":"x"})",
       "label"},
      {"repeated key", reread<Station>, R"({"id":1,"id":1,"semantic_id":"a","position":[0,0,0]})",
       "duplicate"},
      {"approach bound of one", reread<Approach>, R"([[1],[3,4],[5,6]])", "an array of length 2"},
      {"route of four elements", reread<Route>, R"([1,1,1,2])", "struct Route with 5 elements"},
      {"phase given a text", reread<Phase>, R"("x")", "struct Phase"},
  };
  for (const auto& c : cases) {
    const std::string got = c.read(c.text);
    // Searching backwards from position 0 can match only at the very start, so this tests for the
    // prefix.
    EXPECT_EQ(got.rfind("error: ", 0), 0u) << c.name << ": " << got;
    EXPECT_NE(got.find(c.fragment), std::string::npos) << c.name << ": " << got;
  }
}

TEST(WorkdayDefinitionRecords, SeedRowsFormASetInTheirOrder) {
  // Four rows go in and three remain, because {1, 3, 2} is given twice.
  const std::set<Seed> rows = {{2, 3, 1}, {1, 3, 2}, {1, 3, 2}, {1, 3, 1}};
  const std::vector<Seed> expected = {{1, 3, 1}, {1, 3, 2}, {2, 3, 1}};
  EXPECT_EQ(std::vector<Seed>(rows.begin(), rows.end()), expected);
  // The outer parentheses keep the macro from splitting its arguments at the commas inside the
  // braces. These two lines show that actor outweighs definition, and definition outweighs
  // quantity.
  EXPECT_LT((Seed{1, 4, 0}), (Seed{2, 0, 0}));
  EXPECT_LT((Seed{1, 3, 9}), (Seed{1, 4, 0}));
}

}  // namespace
}  // namespace kq::content::workday
