/*
 * Checks the compiled-in notice catalogue, the strictness of its reading, its rules and the
 * display-text rule. Reading cases edit the document's text and go through load_notice_catalogue;
 * rule cases edit the parsed struct and call check_notice_catalogue directly. Errors are compared
 * as whole strings wherever the position is known. Those positions depend on the document's line
 * layout, so reformatting it shifts the expected lines and columns even when no value changes.
 */
#include "kq/content/notice/notice_catalogue.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kq/content/notice/display_text.h"

namespace kq::content {
namespace {

// Parsed only, without the rules; the starting point for the cases that change the struct.
notice::Catalogue compiled() { return *json::read<notice::Catalogue>(compiled_notice_catalogue_text()); }

std::string outcome(std::string_view text) {
  const auto loaded = load_notice_catalogue(text);
  return loaded ? "ok" : loaded.error().text();
}

// Replaces the first occurrence of `from`. If it is not found, the test is marked as failed and
// the text comes back unchanged, so the case goes on without reading past the end.
std::string edited(std::string_view from, std::string_view to) {
  std::string text(compiled_notice_catalogue_text());
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(NoticeCatalogue, CompiledDocumentLoads) {
  const auto loaded = load_notice_catalogue(compiled_notice_catalogue_text());
  ASSERT_TRUE(loaded) << loaded.error().text();
  EXPECT_EQ(loaded->copy.title, "The East Road notice");
  EXPECT_EQ(loaded->copy.next_title, "Past the hedge");
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // arguments.
  EXPECT_EQ(loaded->contact.paper_faces, (std::array<std::uint64_t, 2>{416, 417}));
  EXPECT_EQ(loaded->scene_sha256, compiled_notice_pins().scene_sha256);
  // A SHA-256 written in hexadecimal has 64 digits.
  EXPECT_EQ(compiled_notice_catalogue_pin().size(), 64U);
}

TEST(NoticeCatalogue, Reading) {
  std::string large(compiled_notice_catalogue_text());
  // Pads with spaces up to the bound, which the reader accepts after the document. The case with
  // one more space is then refused for its size alone.
  large.resize(kNoticeCatalogueBound, ' ');
  struct Case {
    std::string text;
    std::string result;
  };
  // A number out of range is reported at its last character. The value of `notice` starts at
  // column 13, so 65536 ends at column 17 and -1 at column 14. The case with a repeated reward key
  // passes the reader and fails only in the policy check, while a repeated struct field is a
  // reading error.
  const Case cases[] = {
      {large, "ok"},
      {large + " ", "notice catalogue bound"},
      {std::string(compiled_notice_catalogue_text()) + "x", "trailing characters at line 90 column 1"},
      {edited(R"("notice": 1)", R"("notice": 65536)"), "invalid value: integer `65536`, expected u16 at line 6 column 17"},
      {edited(R"("notice": 1)", R"("notice": -1)"), "invalid value: integer `-1`, expected u16 at line 6 column 14"},
      {edited(R"("yaw_mdeg": 117200,)", R"("yaw_mdeg": 117200, "yaw": 0,)"),
       "unknown field `yaw`, expected one of `id`, `model_sha256`, `position_enu_mm`, `yaw_mdeg`, `scale` at line 17 column 29"},
      {edited(R"("notice": 1,)", R"("notice": 1, "notice": 1,)"), "duplicate field `notice` at line 6 column 23"},
      {edited("\"reward\": {}", R"("reward": {"a": 1, "a": null})"), "notice identity/policy"},
      {edited("\"reward\": {}", "\"reward\": null"), "invalid type: null, expected a map at line 63 column 18"},
      {edited("\"scale\": [\n      1,\n      1,\n      1\n    ]", "\"scale\": [1, 1, 256]"),
       "invalid value: integer `256`, expected u8 at line 18 column 23"},
      {edited("\"scale\": [\n      1,\n      1,\n      1\n    ]", "\"scale\": [1, 1, 1.0]"),
       "invalid type: floating point `1.0`, expected u8 at line 18 column 23"},
      {edited("\"paper_faces\": [\n      416,", "\"paper_faces\": [\n      -1,"),
       "invalid value: integer `-1`, expected u64 at line 57 column 8"},
      {edited("\"endpoint_tolerance_mm\": 2", "\"endpoint_tolerance_mm\": 2, \"x\": 0"),
       "unknown field `x`, expected one of `point`, `approach`, `facing_millionths`, `radius_mm`, `floor_tolerance_mm`, "
       "`reference_height_mm`, `reach_mm`, `minimum_facing_milli`, `body_half_width_mm`, `body_height_mm`, `owner_min`, "
       "`owner_max`, `paper_faces`, `endpoint_tolerance_mm` at line 60 column 35"},
  };
  // Prints only the first 300 characters of a failing text, as a padded one is as long as the
  // bound.
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.result) << c.text.substr(0, 300);
}

TEST(NoticeCatalogue, ArrayFormReadsAsTheObject) {
  const notice::Catalogue c = compiled();
  // The writer gives the object form; the array form lists the same values in order.
  json::Value object = *json::parse_value(json::write_canonical(c));
  std::string array = "[";
  bool first = true;
  // The same order as the catalogue's field list; with two keys swapped, values would land in the
  // wrong fields.
  for (std::string_view key : {"schema", "producer_sha256", "scene_sha256", "physical_sha256", "notice", "key",
                               "next_key", "placement", "contact", "policy", "copy"}) {
    if (!first) array += ",";
    first = false;
    array += json::write_canonical(*object.find(key));
  }
  EXPECT_EQ(outcome(array + "]"), "ok");
  // The comma stands right after the array's text, at size plus 1, and the surplus value one
  // column further.
  EXPECT_EQ(outcome(array + ",1]"), "trailing characters at line 1 column " + std::to_string(array.size() + 2));
  // Cuts at the last comma followed by an object, which drops `copy` and leaves ten elements.
  const auto short_array = array.substr(0, array.rfind(",{"));
  // The position after "at" is left open, as it depends on the length of the values.
  EXPECT_TRUE(outcome(short_array + "]").starts_with("invalid length 10, expected struct Catalogue with 11 elements at"))
      << outcome(short_array + "]");
}

TEST(NoticeCatalogue, Rules) {
  struct Case {
    std::function<void(notice::Catalogue&)> change;
    std::string result;
  };
  // Cases that set one digit of a hash to 0 work only while that digit is something else in the
  // pins. The case that breaks both policy and yaw expects the policy error, since that group is
  // checked first. Titles of 1024 and 1025 bytes stand on either side of the limit, and a no-break
  // space at the end counts as white space.
  const Case cases[] = {
      {[](auto& c) { c.schema = "velquor.v4.notice-catalogue/2"; }, "notice identity/policy"},
      {[](auto& c) { c.notice = 0; }, "notice identity/policy"},
      {[](auto& c) { c.notice = 2; }, "notice identity/policy"},
      {[](auto& c) { c.scene_sha256[0] = '0'; }, "notice identity/policy"},
      {[](auto& c) { c.policy.available_window = "Any"; }, "notice identity/policy"},
      {[](auto& c) { c.policy.available_window = "any "; }, "notice identity/policy"},
      {[](auto& c) { c.policy.reward["copper"] = json::Value(std::uint64_t{1}); }, "notice identity/policy"},
      {[](auto& c) { c.policy.hare_hunt_credit = true; c.placement.yaw_mdeg = 0; }, "notice identity/policy"},
      {[](auto& c) { c.policy.explicit_accept = false; }, "notice identity/policy"},
      {[](auto& c) { c.placement.scale = {1, 1, 2}; }, "notice selected placement/contact"},
      {[](auto& c) { c.placement.model_sha256[63] = '0'; }, "notice selected placement/contact"},
      {[](auto& c) { c.contact.paper_faces = {417, 416}; }, "notice selected placement/contact"},
      {[](auto& c) { c.contact.owner_max[2] = 44030; }, "notice selected placement/contact"},
      {[](auto& c) { c.copy.next_lead_availability = "unavailable"; }, "notice bounded display copy"},
      {[](auto& c) { c.copy.title = ""; }, "notice bounded display copy"},
      {[](auto& c) { c.copy.title = std::string(1025, 'x'); }, "notice bounded display copy"},
      {[](auto& c) { c.copy.title = std::string(1024, 'x'); }, "ok"},
      {[](auto& c) { c.copy.title = " The notice"; }, "notice bounded display copy"},
      {[](auto& c) { c.copy.title = "The notice\u00A0"; }, "notice bounded display copy"},
      {[](auto& c) { c.copy.title = "The\tnotice"; }, "notice bounded display copy"},
      {[](auto& c) { c.copy.title = "The\u0085notice"; }, "notice bounded display copy"},
      {[](auto& c) { c.copy.reward_label = "Keine Belohnung für diese Notiz."; }, "ok"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    notice::Catalogue c = compiled();
    cases[i].change(c);
    // Skips writing and reading, so a failure here comes from the rules and not from the JSON.
    const auto checked = check_notice_catalogue(c);
    EXPECT_EQ(checked ? "ok" : checked.error().text(), cases[i].result) << i;
  }
}

TEST(DisplayText, Rule) {
  // The flag is true for a bad text. U+2028 passes in the middle while U+3000 fails at the end,
  // because white space matters only at the ends. A control character fails anywhere, and the byte
  // FF cannot start a UTF-8 sequence.
  const std::pair<std::string, bool> cases[] = {
      {"A", false}, {"Ünïcode letters", false}, {"", true}, {" lead", true}, {"trail ", true},
      {"trail\u3000", true}, {"in\u2028side", false}, {"bell\x07", true}, {"del\x7F", true}, {"c1\u009F", true},
      {"\xFF", true}, {std::string(1024, 'a'), false}, {std::string(1025, 'a'), true},
  };
  for (const auto& [text, bad] : cases) EXPECT_EQ(has_bad_display_text(text), bad) << text;
}

}  // namespace
}  // namespace kq::content
