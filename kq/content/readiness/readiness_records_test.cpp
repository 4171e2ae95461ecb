/*
 * Feeds small JSON texts to the reader and checks which forms of the two readiness records it
 * accepts. Both records can be written as an object or as an array whose elements follow the field
 * order. The expected text is matched as a prefix, so the reader's errors may carry further detail
 * after it.
 */
#include "kq/content/readiness/readiness_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kq::content::readiness {
namespace {

constexpr const char* kPin = R"(["p","0000000000000000000000000000000000000000000000000000000000000000",1])";

TEST(ReadinessRecords, EraForms) {
  // Left without its closing bracket so that each case can end the array or add a fourth and fifth
  // element.
  const std::string three = std::string(R"(["s",)") + kPin + "," + kPin;
  struct Case {
    std::string text;
    std::string outcome;  // "none", "presentation" or the start of the reader's error
  };
  const std::vector<Case> cases = {
      {three + "]", "none"},
      {three + ",null]", "none"},
      {three + "," + kPin + "]", "presentation"},
      {three + "," + kPin + ",null]", "trailing characters"},
      {std::string(R"(["s",)") + kPin + "]", "invalid length 2"},
      {std::string(R"({"schema":"s","predecessor":)") + kPin + R"(,"definitions":)" + kPin + "}",
       "none"},
      {std::string(R"({"schema":"s","predecessor":)") + kPin + R"(,"definitions":)" + kPin +
           R"(,"presentation":)" + kPin + "}",
       "presentation"},
      {std::string(R"({"schema":"s","predecessor":)") + kPin + R"(,"definitions":)" + kPin +
           R"(,"clocks":1})",
       "unknown field `clocks`"},
  };
  for (const auto& c : cases) {
    const auto era = json::read<Era>(c.text);
    const std::string got = era ? (era->presentation ? "presentation" : "none") : era.error().text();
    // If the actual text is shorter than the expected one, substr returns all of it and the
    // comparison fails.
    EXPECT_EQ(got.substr(0, c.outcome.size()), c.outcome) << c.text << "\n" << got;
  }
}

TEST(ReadinessRecords, DefinitionsAreFourSixteenBitClocks) {
  struct Case {
    std::string text;
    std::string outcome;
  };
  // 65535 is the largest 16-bit value. 65536 and -1 are integers out of range and give "invalid
  // value", while 4.5 is not an integer and gives "invalid type".
  const std::vector<Case> cases = {
      {R"({"greatsword":4,"crouch_up":60,"prone_up":120,"transfer":41})", "ok"},
      {R"([4,60,120,41])", "ok"},
      {R"([4,60,120])", "invalid length 3"},
      {R"([4,60,120,41,0])", "trailing characters"},
      {R"({"greatsword":65535,"crouch_up":60,"prone_up":120,"transfer":41})", "ok"},
      {R"({"greatsword":65536,"crouch_up":60,"prone_up":120,"transfer":41})", "invalid value"},
      {R"({"greatsword":-1,"crouch_up":60,"prone_up":120,"transfer":41})", "invalid value"},
      {R"({"greatsword":4.5,"crouch_up":60,"prone_up":120,"transfer":41})", "invalid type"},
  };
  for (const auto& c : cases) {
    const auto d = json::read<Definitions>(c.text);
    const std::string got = d ? std::string("ok") : d.error().text();
    EXPECT_EQ(got.substr(0, c.outcome.size()), c.outcome) << c.text << "\n" << got;
  }
}

}  // namespace
}  // namespace kq::content::readiness
