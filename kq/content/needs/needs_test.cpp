/*
 * Checks the compiled-in needs document and the rules around it. The rule cases start from a fresh
 * parse of that document, change a value or two, write it back to JSON and load it again, so each
 * passes through the reader as well as the checks. Results are compared as text, "ok" or the exact
 * error, which also fixes the order in which rules are tried. The expected values follow the
 * compiled document, so editing it can mean editing the cases.
 */
#include "kq/content/needs/needs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kq::content {
namespace {

// Parses without load_needs, so no content rule runs here and a case starts from the plain values.
Needs compiled() { return *json::read<Needs>(compiled_needs_text()); }

std::string outcome(std::string_view text) {
  const auto loaded = load_needs(text);
  return loaded ? "ok" : loaded.error().text();
}

TEST(Needs, CompiledDocumentHoldsItsValues) {
  const auto loaded = load_needs(compiled_needs_text());
  ASSERT_TRUE(loaded) << loaded.error().text();
  EXPECT_EQ(loaded->hunger.stages.back().word, "Starving");
  EXPECT_EQ(loaded->sleep.per_step_milli, 50U);
  EXPECT_EQ(loaded->thirst.effect, NeedEffect::regen);
  EXPECT_EQ(loaded->drink_ticks, 180U);
  ASSERT_EQ(loaded->drinking.size(), 4U);
  // The first place's point has this same x: in the rule cases below a shift of 1 still holds and
  // a shift of 2 fails.
  EXPECT_EQ(need_place_front_point(loaded->drinking[0]), (std::array<std::int64_t, 2>{32408, 2984}));
  EXPECT_EQ(loaded->drinking[3].kind, PlaceKind::spring);
  EXPECT_EQ(loaded->drinking[3].placement_id, "furlong:hamlet_water");
}

TEST(Needs, Rules) {
  struct Case {
    // Edits the parsed copy in place before it is written out again.
    std::function<void(Needs&)> change;
    std::string result;
  };
  // Several cases sit on both sides of a limit, such as 10 and 11 hunger steps or 65535 and 65536
  // drink ticks. Where two needs are broken at once, hunger is reported before thirst. Growing the
  // list to 32 places fails on the count, before the blank places are looked at.
  const Case cases[] = {
      {[](Needs& n) { n.schema = "velquor.v4.needs/2"; }, "needs schema"},
      {[](Needs& n) { n.fields_producer.commit.pop_back(); }, "needs producer pin"},
      {[](Needs& n) { n.producer.repository = ""; }, "needs producer pin"},
      {[](Needs& n) { n.option = "a"; }, "needs option"},
      {[](Needs& n) { n.option = "D"; }, "needs option"},
      {[](Needs& n) { n.option = "AB"; }, "needs option"},
      {[](Needs& n) { n.option = "C"; n.approved = true; }, "ok"},
      {[](Needs& n) { n.hunger.steps = 11; }, "needs hunger"},
      {[](Needs& n) { n.hunger.steps = 10; }, "ok"},
      {[](Needs& n) { n.hunger.steps = 1001; n.hunger.per_step_milli = 0; }, "needs hunger"},
      {[](Needs& n) { n.hunger.per_step_milli = 4294967295U; }, "needs hunger"},
      {[](Needs& n) { n.thirst.effect = NeedEffect::none; }, "needs thirst"},
      {[](Needs& n) { n.thirst.effect = NeedEffect::none; n.thirst.per_step_milli = 0; }, "ok"},
      {[](Needs& n) { n.thirst.grace_ticks = 0; n.hunger.step_ticks = 0; }, "needs hunger"},
      {[](Needs& n) { n.sleep.stages[0].from_step = 1; }, "needs sleep"},
      {[](Needs& n) { n.sleep.stages[2].from_step = 1; }, "needs sleep"},
      {[](Needs& n) { n.sleep.stages[2].from_step = 7; }, "needs sleep"},
      {[](Needs& n) { n.sleep.stages[2].word = std::string(17, 'w'); }, "needs sleep"},
      {[](Needs& n) { n.sleep.stages[2].word = std::string(16, 'w'); }, "ok"},
      {[](Needs& n) { n.sleep.stages[2].word = "Tired"; }, "needs sleep"},
      {[](Needs& n) { n.sleep.stages.assign(9, n.sleep.stages[0]); for (std::uint32_t i = 0; i < 9; ++i) n.sleep.stages[i].from_step = i; }, "needs sleep"},
      {[](Needs& n) { n.drink_ticks = 65535; }, "ok"},
      {[](Needs& n) { n.drink_ticks = 65536; }, "needs times"},
      {[](Needs& n) { n.mana_floor_milli = 1001; }, "needs times"},
      {[](Needs& n) { n.sleep_ticks = 0; }, "needs times"},
      {[](Needs& n) { n.vertical_tolerance_mm = 0; }, "needs contact rule"},
      {[](Needs& n) { n.drinking.clear(); }, "needs place count"},
      {[](Needs& n) { n.drinking.resize(32); }, "needs place count"},
      {[](Needs& n) { n.drinking[0].reach_mm = 1051; }, "drinking place 1 contact"},
      {[](Needs& n) { n.drinking[0].point[0] += 1; }, "ok"},
      {[](Needs& n) { n.drinking[0].point[0] += 2; }, "drinking place 1 contact"},
      {[](Needs& n) { n.drinking[1].placement_id = n.drinking[0].placement_id; }, "drinking place 2 contact"},
      {[](Needs& n) { n.drinking[2].source_id = n.drinking[0].source_id; }, "drinking place 3 contact"},
      {[](Needs& n) { n.drinking[3].facing_millionths = {0, 999000}; }, "drinking place 4 contact"},
      {[](Needs& n) { n.drinking[3].point[2] += 1; }, "drinking place 4 contact"},
      {[](Needs& n) { n.drinking[3].id = 5; }, "drinking place 5 contact"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // A new copy per case, so no change leaks into the next one.
    Needs doc = compiled();
    cases[i].change(doc);
    // The index is printed on failure because many cases share the same expected text.
    EXPECT_EQ(outcome(json::write_canonical(doc)), cases[i].result) << i;
  }
}

TEST(Needs, Reading) {
  // Spaces after the document are allowed, so padding reaches the bound exactly without changing
  // the content; one more byte is refused before parsing.
  std::string large(compiled_needs_text());
  large.resize(kNeedsBound, ' ');
  EXPECT_EQ(outcome(large), "ok");
  EXPECT_EQ(outcome(large + " "), "needs bound");
  std::string array = "[";
  for (int i = 0; i < 19; ++i) array += std::string(i ? "," : "") + "0";
  // The text is 22 characters long, so the reported column is that of the closing bracket.
  EXPECT_EQ(outcome(R"(["velquor.v4.needs/1"])"), "invalid length 1, expected struct Needs with 20 elements at line 1 column 22");
  const std::string text = json::write_canonical(compiled());
  std::string regen_object = text;
  // Replaces the 7 characters of the quoted name. A variant written as an object with a null value
  // reads the same as the plain string.
  regen_object.replace(regen_object.find(R"("regen")"), 7, R"({"regen":null})");
  EXPECT_EQ(outcome(regen_object), "ok");
  std::string bad_kind = text;
  bad_kind.replace(bad_kind.find(R"("spring")"), 8, R"("well")");
  // Only the start is compared, as the rest of the message gives a position that depends on the
  // layout of the text.
  EXPECT_TRUE(outcome(bad_kind).starts_with("unknown variant `well`, expected `jar` or `spring`")) << outcome(bad_kind);
}

}  // namespace
}  // namespace kq::content
