/*
 * Tests calendar loading by reducing each result to one string, either the error text or the
 * loaded numbers. Documents are put together from text fragments, so a case can spoil a single
 * part.
 */
#include "kq/content/calendar/realm_calendar.h"

#include <gtest/gtest.h>

#include <string>

namespace kq::content {
namespace {

// The numbers are passed as text so that a case can write one that the field cannot hold, such as
// -1.
std::string document(const std::string& schema, const std::string& day, const std::string& epoch,
                     const std::string& phases) {
  return R"({"schema":")" + schema + R"(","day_ticks":)" + day + R"(,"epoch":)" + epoch +
         R"(,"phases":)" + phases + "}";
}

// Each phase is in array form: the name, then its start tick.
const std::string kPhases =
    R"([["night",0],["dawn",108000],["day",151200],["dusk",388800],["night",432000]])";

// On success the string holds the day length, the epoch and the five starts, separated by spaces.
std::string outcome(const std::string& text) {
  const auto calendar = load_calendar(text);
  if (!calendar) return calendar.error().text();
  std::string out = std::to_string(calendar->day_ticks) + " " + std::to_string(calendar->epoch);
  for (auto s : calendar->starts) out += " " + std::to_string(s);
  return out;
}

TEST(RealmCalendar, CompiledDocumentHoldsTheFixedValues) {
  EXPECT_EQ(outcome(std::string(compiled_calendar_text())), "518400 56458 0 108000 151200 388800 432000");
  // The compiled text must keep its CRLF line endings. The captain route pins a digest of these
  // bytes, so a change of line endings alone would alter that digest.
  EXPECT_NE(compiled_calendar_text().find("\r\n"), std::string_view::npos);
}

TEST(RealmCalendar, Rules) {
  const std::string s = "velquor.v4.calendar/1";
  struct Case {
    std::string text;
    std::string result;
  };
  const std::string wrong_order =
      R"([["night",0],["day",108000],["dawn",151200],["dusk",388800],["night",432000]])";
  // Several cases break two rules to fix the order of the checks: schema, phase order, day length,
  // epoch, then start ticks. The epoch 518399 is the highest that passes. The six-phase case drops
  // the closing bracket of kPhases to append an entry. Parse errors give the column where the
  // offending token ends: in the -1 case, 61 characters come before the number, so its last
  // character is at column 63.
  const Case cases[] = {
      {document(s, "518400", "518399", kPhases), "518400 518399 0 108000 151200 388800 432000"},
      {document("velquor.v4.calendar/2", "518400", "0", "[]"), "realm calendar schema"},
      {document(s + " ", "518400", "0", kPhases), "realm calendar schema"},
      {document(s, "518400", "0", R"([["night",0],["dawn",1],["day",2],["dusk",3]])"), "realm calendar phase order"},
      {document(s, "1", "0", kPhases.substr(0, kPhases.size() - 1) + R"(,["night",5]])"),
       "realm calendar phase order"},
      {document(s, "518400", "0", wrong_order), "realm calendar phase order"},
      {document(s, "518401", "518400", "[]"), "realm calendar phase order"},
      {document(s, "518401", "518400", kPhases), "realm calendar day is not 518400 ticks"},
      {document(s, "518400", "518400", kPhases), "realm calendar epoch is not below the day"},
      {document(s, "518400", "0", R"([["night",1],["dawn",108000],["day",151200],["dusk",388800],["night",432000]])"),
       "realm calendar phases are not strictly increasing from midnight below the day"},
      {document(s, "518400", "0", R"([["night",0],["dawn",0],["day",151200],["dusk",388800],["night",432000]])"),
       "realm calendar phases are not strictly increasing from midnight below the day"},
      {document(s, "518400", "0", R"([["night",0],["dawn",108000],["day",108000],["dusk",388800],["night",432000]])"),
       "realm calendar phases are not strictly increasing from midnight below the day"},
      {document(s, "518400", "0", R"([["night",0],["dawn",108000],["day",151200],["dusk",388800],["night",518400]])"),
       "realm calendar phases are not strictly increasing from midnight below the day"},
      {document(s, "518400", "0", R"([["noon",0]])"),
       "unknown variant `noon`, expected one of `night`, `dawn`, `day`, `dusk` at line 1 column 80"},
      {document(s, "518400", "-1", kPhases), "invalid value: integer `-1`, expected u64 at line 1 column 63"},
      {R"({"schema":"x","extra":1})",
       "unknown field `extra`, expected one of `schema`, `day_ticks`, `epoch`, `phases` at line 1 column 21"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.result) << c.text;
}

}  // namespace
}  // namespace kq::content
