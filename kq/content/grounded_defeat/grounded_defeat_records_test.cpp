/*
 * Checks how the grounded defeat record reads from JSON in both its object form and its array
 * form. Each case turns the result into one short string, either the flags and wall or the error
 * text, so a single table covers accepted and rejected input alike.
 */
#include "kq/content/grounded_defeat/grounded_defeat_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kq::content::grounded_defeat {
namespace {

constexpr const char* kPin = R"(["p","0000000000000000000000000000000000000000000000000000000000000000",1])";

// Three pins as bare array elements, without brackets, so that a case can append flags and a wall.
std::string pins() { return std::string(kPin) + "," + kPin + "," + kPin; }

// Which flags are set, as seven characters, and whether a wall is given.
std::string summary(const Era& e) {
  std::string s;
  for (bool f : {e.standing_idle, e.held_standing_idle, e.airborne_fall, e.airborne_jump,
                 e.airborne_walk, e.supported_walk, e.solid_support}) {
    s += f ? '1' : '0';
  }
  return s + (e.wall ? " wall" : " no wall");
}

TEST(GroundedDefeatRecords, FormsAndDefaults) {
  // Left without its closing brace so that each case can add further fields before closing it.
  const std::string object = std::string(R"({"schema":"s","predecessor":)") + kPin +
                             R"(,"crouch":)" + kPin + R"(,"prone":)" + kPin;
  struct Case {
    std::string text;
    std::string outcome;
  };
  // An array needs the schema and three pins, so three elements are too few. Elements past the
  // twelfth are still counted for the message: 1 schema + 3 pins + 7 flags + 1 null wall + 2
  // extras = 14.
  const std::vector<Case> cases = {
      {object + "}", "0000000 no wall"},
      {object + R"(,"wall":null})", "0000000 no wall"},
      {object + R"(,"standing_idle":true,"solid_support":true,"wall":)" + kPin + "}",
       "1000001 wall"},
      {object + R"(,"standing_idle":1})", "invalid type"},
      {object + R"(,"extra":true})", "unknown field `extra`"},
      {R"({"schema":"s","crouch":)" + std::string(kPin) + R"(,"prone":)" + kPin + "}",
       "missing field `predecessor`"},
      {R"(["s",)" + pins() + "]", "0000000 no wall"},
      {R"(["s",)" + pins() + ",true,true]", "1100000 no wall"},
      {R"(["s",)" + pins() + ",true,true,true,true,true,true,true," + kPin + "]", "1111111 wall"},
      {R"(["s",)" + pins() + ",true,true,true,true,true,true,true,null,1,2]",
       "invalid length 14, expected struct Era with 12 elements"},
      {R"(["s",)" + std::string(kPin) + "," + kPin + "]", "invalid length 3"},
  };
  for (const auto& c : cases) {
    const auto era = json::read<Era>(c.text);
    const std::string got = era ? summary(*era) : era.error().text();
    // Only the start is compared, so a case need not spell out the rest of an error.
    EXPECT_EQ(got.substr(0, c.outcome.size()), c.outcome) << c.text << "\n" << got;
  }
  // The length error names the record with all twelve fields.
  const auto short_array = json::read<Era>(R"(["s"])");
  ASSERT_FALSE(short_array);
  EXPECT_NE(short_array.error().text().find("struct Era with 12 elements"), std::string::npos)
      << short_array.error().text();
}

}  // namespace
}  // namespace kq::content::grounded_defeat
