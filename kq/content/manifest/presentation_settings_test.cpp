/*
 * Checks the settings and era readers by their exact error texts, positions included, and then the
 * stricter check on top of the settings reader. The readers take any schema text and any u32,
 * while the check alone knows the schema and the range. That is why `x` with 0 reads well in the
 * first test, although the check would refuse it.
 */
#include "kq/content/manifest/presentation_settings.h"

#include <gtest/gtest.h>

namespace kq::content {
namespace {

std::string settings_outcome(std::string_view text) {
  const auto settings = read_presentation_settings(text);
  if (!settings) return settings.error().text();
  return settings->schema + " " + std::to_string(settings->vertical_fov_millidegrees);
}

TEST(PresentationSettings, ReaderForms) {
  const std::string expected = "velquor.v4.presentation-settings/1 55000";
  struct Case {
    const char* text;
    std::string result;
  };
  // Fields may come in any order by name, but an array must give them in declared order and exact
  // number. 4294967295 is the largest u32, so one more is refused. Columns count from 1: in
  // `["x",1,2]` the surplus 2 stands at column 8, and in `["x",4294967296]` column 15 is the last
  // digit.
  const Case cases[] = {
      {R"({"schema":"velquor.v4.presentation-settings/1","vertical_fov_millidegrees":55000})", expected},
      {R"({"vertical_fov_millidegrees":55000,"schema":"velquor.v4.presentation-settings/1"})", expected},
      {R"(["velquor.v4.presentation-settings/1",55000])" "\n", expected},
      {R"(["x",4294967295])", "x 4294967295"},
      {R"(["x",0])", "x 0"},
      {R"({"schema":"x","vertical_fov_millidegrees":1,"extra":1})",
       "unknown field `extra`, expected `schema` or `vertical_fov_millidegrees` at line 1 column 51"},
      {R"(["x",1,2])", "trailing characters at line 1 column 8"},
      {R"(["x"])", "invalid length 1, expected struct Settings with 2 elements at line 1 column 5"},
      {R"(["x",4294967296])", "invalid value: integer `4294967296`, expected u32 at line 1 column 15"},
      {R"(["x",-1])", "invalid value: integer `-1`, expected u32 at line 1 column 7"},
      {R"(["x",55000.0])", "invalid type: floating point `55000.0`, expected u32 at line 1 column 12"},
      {R"(["x","55000"])", "invalid type: string \"55000\", expected u32 at line 1 column 12"},
      {R"(["x",1] [])", "trailing characters at line 1 column 9"},
  };
  for (const auto& c : cases) EXPECT_EQ(settings_outcome(c.text), c.result) << c.text;
}

TEST(PresentationSettings, CheckAndDefault) {
  // Gives the accepted value or the error as one string, so both kinds of result compare alike.
  const auto check = [](std::string_view text) {
    const auto settings = check_presentation_settings(as_bytes(text));
    return settings ? std::to_string(settings->vertical_fov_millidegrees) : settings.error().text();
  };
  EXPECT_EQ(check(R"(["velquor.v4.presentation-settings/1",45000])"), "45000");
  EXPECT_EQ(check(R"(["velquor.v4.presentation-settings/1",75000])"), "75000");
  EXPECT_EQ(check(R"(["velquor.v4.presentation-settings/1",44999])"), "presentation settings schema/range");
  EXPECT_EQ(check(R"(["velquor.v4.presentation-settings/1",75001])"), "presentation settings schema/range");
  // A wrong schema gives the same text as a value out of range, even though 55000 is in range.
  EXPECT_EQ(check(R"(["velquor.v4.presentation-settings/2",55000])"), "presentation settings schema/range");
  std::string padded = R"(["velquor.v4.presentation-settings/1",55000])";
  // Spaces after the array are legal JSON, so the text still reads at exactly 1024 bytes. The one
  // space added next changes only the length, which shows that the size alone causes the refusal.
  padded.resize(1024, ' ');
  EXPECT_EQ(check(padded), "55000");
  padded += ' ';
  EXPECT_EQ(check(padded), "presentation settings byte bound");
  EXPECT_EQ(default_presentation_settings(), (Settings{"velquor.v4.presentation-settings/1", 55000}));
}

TEST(PresentationEra, ReaderForms) {
  // One pin is given as an array and the other as an object, and both forms are read within one
  // document.
  const auto era = read_presentation_era(
      R"({"schema":"velquor.v4.presentation-era/1","predecessor":["a","x",1],"settings":{"path":"s","sha256":"y","bytes":2}})");
  ASSERT_TRUE(era) << era.error().text();
  EXPECT_EQ(era->predecessor.path, "a");
  EXPECT_EQ(era->settings.bytes, 2u);
  // Column 47 is the closing quote of the second `settings`: the repeat is refused at its key,
  // before its value is read.
  EXPECT_EQ(read_presentation_era(R"({"schema":"x","settings":["s","y",2],"settings":["s","y",2]})").error().text(),
            "duplicate field `settings` at line 1 column 47");
  // A missing field is known only at the closing brace, here column 37.
  EXPECT_EQ(read_presentation_era(R"({"schema":"x","settings":["s","y",2]})").error().text(),
            "missing field `predecessor` at line 1 column 37");
  EXPECT_EQ(read_presentation_era(R"(["x",["a","x",1]])").error().text(),
            "invalid length 2, expected struct Era with 3 elements at line 1 column 17");
}

}  // namespace
}  // namespace kq::content
