/*
 * Tests the definitions reader, the checks on what it read, and the Last Green copy with its
 * agreement with the notice catalogue. The tests start from text built by the content pack or
 * compiled into the program, make a small change and expect either success or a particular error.
 * Edits to the text exercise the readers and edits to a struct exercise the definitions checks, so
 * faults of form and of value stay apart. The checks also draw on embedded documents, among them a
 * calendar, and on pins and texts passed in as sources.
 */
#include "kq/content/expedition/expedition_definitions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/content/expedition/definitions_checks.h"
#include "tools/content-pack/expedition_pack.h"

namespace kq::content::expedition {
namespace {

using ::testing::HasSubstr;

// `text` with its first `from` replaced by `to`.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  // Catches a case whose pattern no longer occurs in the text. Without this, the case would run on
  // unchanged text and its result would mean nothing.
  EXPECT_NE(at, std::string::npos) << from;
  // The failure is already recorded, so the text goes back unchanged. Calling replace with npos
  // would throw and end the whole test.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string reference_text() { return content_pack::expedition_definitions(); }
Definitions reference() { return *read_expedition_definitions(reference_text()); }

TEST(ExpeditionDefinitions, Reader) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // a part of the reader's error; empty: reads
  };
  // The patterns below depend on this text's exact spelling, with no blanks between tokens, and
  // replaced changes only the first match.
  const std::string t = reference_text();
  const std::string guard_object = t.substr(t.find("{\"logical_foot"), t.find(",\"arrival\"") - t.find("{\"logical_foot"));
  // A short array is reported by its length, a long one as trailing characters, because the reader
  // takes the places it needs and then expects the closing bracket. A number of the wrong form is
  // an invalid type, one out of range an invalid value. When two fields are missing, the error
  // names actor, which stands before guard in the field list.
  const Case cases[] = {
      {"reference", t, ""},
      {"warning key given as null",
       replaced(t, R"("reward":{})", R"("warning_heard_key":null,"reward":{})"), ""},
      {"effects false", replaced(t, R"("otherwise -> greet"])", R"("otherwise -> greet"],"effects":false)"), ""},
      {"route null", replaced(t, R"("route":{"via":["charter_road","stone_bridge_bypass"]})", R"("route":null)"), ""},
      {"route missing", replaced(t, R"(,"route":{"via":["charter_road","stone_bridge_bypass"]})", ""),
       "missing field `route`"},
      {"reward null", replaced(t, R"("reward":{})", R"("reward":null)"), "invalid type"},
      {"reward missing", replaced(t, R"("reward":{},)", ""), "missing field `reward`"},
      {"reward a list", replaced(t, R"("reward":{})", R"("reward":[])"), "invalid type"},
      {"undeclared key", replaced(t, R"({"schema")", R"({"note":1,"schema")"), "unknown field `note`"},
      {"key differing in case", replaced(t, R"({"schema")", R"({"Schema")"), "unknown field `Schema`"},
      {"key given twice", replaced(t, R"("actor":9,)", R"("actor":9,"actor":9,)"), "duplicate field `actor`"},
      {"key twice inside route", replaced(t, R"({"via":)", R"({"via":1,"via":)"), ""},
      {"from_tick -1", replaced(t, R"("from_tick":151200)", R"("from_tick":-1)"), "invalid value"},
      {"from_tick with a fraction", replaced(t, R"("from_tick":151200)", R"("from_tick":151200.0)"), "invalid type"},
      {"half width over 32 bits", replaced(t, R"("half_width_mm":280)", R"("half_width_mm":2147483648)"),
       "invalid value"},
      {"point of two", replaced(t, "[99000,13000,42000]", "[99000,13000]"), "invalid length 2"},
      {"point of four", replaced(t, "[99000,13000,42000]", "[99000,13000,42000,0]"), "trailing characters"},
      {"interval of three", replaced(t, "[45650,46350]", "[45650,46350,0]"), "trailing characters"},
      {"interaction of nine elements",
       replaced(t, t.substr(t.find("{\"target_enu_mm\""), t.find("]}},\"arrival\"") + 2 - t.find("{\"target_enu_mm\"")),
                R"([[99000,13000,43400],1800,2900,0.5,[-1,0,0],"a","b","c",[]])"),
       "invalid length 9, expected struct Interaction with 10 elements"},
      {"two fields missing", replaced(replaced(t, R"("actor":9,)", ""), R"("scope":"labelled_day_duty_only",)", ""),
       "missing field `actor`"},
      {"a string", "\"definitions\"", "expected struct Definitions"},
      {"text after the document", t + "x", "trailing characters"},
  };
  for (const auto& c : cases) {
    const auto d = read_expedition_definitions(c.text);
    if (c.error.empty()) {
      // The streamed message is evaluated only when the expectation fails, so error() is not
      // called on a good result.
      EXPECT_TRUE(d) << c.name << ": " << d.error().text();
    } else {
      // An assertion, not an expectation, because the next line reads the error. If it fails, the
      // test ends here and the remaining cases do not run.
      ASSERT_FALSE(d) << c.name;
      EXPECT_THAT(d.error().text(), HasSubstr(c.error)) << c.name;
    }
  }
  // The reference leaves both optional keys out, and each reads as empty.
  EXPECT_FALSE(reference().arrival.warning_heard_key);
  EXPECT_FALSE(reference().guard.interaction.effects);
  // An empty object must stay distinct from no effects at all, as the check accepts only the
  // latter.
  const auto with_effects = read_expedition_definitions(
      replaced(t, R"("otherwise -> greet"])", R"("otherwise -> greet"],"effects":{})"));
  ASSERT_TRUE(with_effects && with_effects->guard.interaction.effects);
  EXPECT_EQ(with_effects->guard.interaction.effects->kind(), json::Value::Kind::object);
  // The rule against repeated keys covers the declared fields, not the free JSON inside route.
  // There the later value wins: via is first 1, then the list, and the list is what remains.
  const auto repeated = read_expedition_definitions(replaced(t, R"({"via":)", R"({"via":1,"via":)"));
  EXPECT_EQ(*repeated->route.find("via")->as_array(),
            *reference().route.find("via")->as_array());
}

TEST(ExpeditionDefinitions, ArrayFormsMixFreely) {
  const Definitions object_form = reference();
  Definitions mixed = object_form;
  // The guard written as an array of its five fields, the nested records in object form.
  const std::string t = reference_text();
  // The guard object runs from its opening brace up to the comma before "arrival". This relies on
  // arrival being the next key after guard.
  const std::size_t from = t.find("{\"logical_foot");
  const std::size_t to = t.find(",\"arrival\"");
  // Unsorted, so that the members keep the document's order, which has to match the field list
  // once the keys are dropped. Sorted by key, approach would come first and be read as
  // logical_foot_enu_mm.
  const auto guard = *json::parse_value(t.substr(from, to - from), {.sorted_keys = false});
  json::Array fields;
  for (const auto& [key, value] : *guard.as_object()) fields.push_back(value);
  const auto read = read_expedition_definitions(t.substr(0, from) + json::write_value(json::Value(fields)) + t.substr(to));
  ASSERT_TRUE(read) << read.error().text();
  // Comparing canonical texts covers every listed field at once, nested records included, and does
  // not depend on which form was read.
  EXPECT_EQ(json::write_canonical(*read), json::write_canonical(object_form));
}

TEST(ExpeditionDefinitions, NestingBound) {
  // Gives that many arrays inside one another: nested(2) is "[[]]".
  const auto nested = [](int levels) {
    return std::string(static_cast<std::size_t>(levels), '[') + std::string(static_cast<std::size_t>(levels), ']');
  };
  const std::string route = R"("route":{"via":["charter_road","stone_bridge_bypass"]})";
  // The document is level 1, so the route may open 126 more levels.
  EXPECT_TRUE(read_expedition_definitions(replaced(reference_text(), route, "\"route\":" + nested(126))));
  // One level for the document and 127 for the route make 128, one more than the reader allows.
  EXPECT_THAT(read_expedition_definitions(replaced(reference_text(), route, "\"route\":" + nested(127))).error().text(),
              HasSubstr("recursion limit exceeded"));
}

// Each call builds its own EmbeddedDocuments, so the cases share none. The result becomes text,
// "ok" or the error, to be compared in one step.
std::string check(const Definitions& d, const DefinitionsSources& sources = {}) {
  EmbeddedDocuments documents(EmbeddedDocuments::compiled_texts());
  const Status status = check_expedition_definitions(d, documents, sources);
  return status ? "ok" : status.error().text();
}

// The compiled-in pins with the producer the builder names.
DefinitionsSources sources() {
  // Static, so the text stays valid after the return even if the pins hold only a view of it.
  static const std::string producer = reference().producer_sha256;
  DefinitionsSources s;
  s.pins.producer = producer;
  return s;
}

TEST(ExpeditionDefinitions, Checks) {
  struct Case {
    const char* name;
    std::function<void(Definitions&)> edit;
    std::string result;
  };
  // The first text covers more than the guard: a wrong schema, producer, actor or top-level scope
  // gives it too. The second stands for the arrival record.
  constexpr auto kGuard = "selected Oren duty/contact contract";
  constexpr auto kArrival = "selected Last Green arrival contract";
  const Case cases[] = {
      {"reference", [](Definitions&) {}, "ok"},
      {"schema", [](Definitions& d) { d.schema = "velquor.v4.expedition-definitions/2"; }, kGuard},
      {"producer", [](Definitions& d) { d.producer_sha256[0] ^= 1; }, kGuard},
      {"actor", [](Definitions& d) { d.actor = 3; }, kGuard},
      {"scope", [](Definitions& d) { d.scope = "always"; }, kGuard},
      {"foot", [](Definitions& d) { d.guard.logical_foot_enu_mm[2] += 1; }, kGuard},
      {"phase id", [](Definitions& d) { d.guard.phase.id = "dusk"; }, kGuard},
      {"phase ends a tick after dusk", [](Definitions& d) { d.guard.phase.to_tick += 1; }, kGuard},
      {"phase day length", [](Definitions& d) { d.guard.phase.day_ticks = 518401; }, kGuard},
      {"body kind", [](Definitions& d) { d.guard.body_envelope.kind = "cylinder"; }, kGuard},
      {"body height", [](Definitions& d) { d.guard.body_envelope.height_mm = 1999; }, kGuard},
      {"approach radius", [](Definitions& d) { d.guard.approach.radius_mm = 151; }, kGuard},
      {"approach sum", [](Definitions& d) { d.guard.approach.conservative_body_plus_approach_radius_mm = 430; }, kGuard},
      {"target", [](Definitions& d) { d.guard.interaction.target_enu_mm[2] = 43401; }, kGuard},
      {"reach", [](Definitions& d) { d.guard.interaction.maximum_eye_target_distance_mm = 3000; }, kGuard},
      {"facing dot 0.5000001", [](Definitions& d) { d.guard.interaction.minimum_horizontal_facing_dot = 0.5000001; },
       kGuard},
      {"facing", [](Definitions& d) { d.guard.interaction.face_toward_enu = {1, 0, 0}; }, kGuard},
      {"dialogue id", [](Definitions& d) { d.guard.interaction.dialogue_id = "dialogue.other"; }, kGuard},
      {"effects {}", [](Definitions& d) { d.guard.interaction.effects = json::Value(json::Object{}); }, kGuard},
      {"entry rows swapped",
       [](Definitions& d) { std::swap(d.guard.interaction.entry_priority[0], d.guard.interaction.entry_priority[1]); },
       kGuard},
      {"entry rows short", [](Definitions& d) { d.guard.interaction.entry_priority.pop_back(); }, kGuard},
      {"unchecked labels and route",
       [](Definitions& d) {
         // These five values are read but not compared, so changing them all at once still passes.
         // The top-level scope is different: it is compared, as its own case above shows.
         d.guard.body_envelope.scope = "x";
         d.guard.interaction.line_of_sight = "x";
         d.guard.interaction.availability = "x";
         d.route = json::Value(nullptr);
         d.arrival.scope = "x";
       },
       "ok"},
      {"feature", [](Definitions& d) { d.arrival.feature = "feature:briarwatch.gate"; }, kArrival},
      {"centre", [](Definitions& d) { d.arrival.center_foot_enu_mm[0] = 960001; }, kArrival},
      {"radius", [](Definitions& d) { d.arrival.horizontal_radius_mm = 1999; }, kArrival},
      {"vertical interval", [](Definitions& d) { d.arrival.vertical_foot_interval_mm[1] = 46351; }, kArrival},
      {"arrival approach", [](Definitions& d) { d.arrival.approach_foot_enu_mm[1] = 21001; }, kArrival},
      {"arrival phase start", [](Definitions& d) { d.arrival.phase.from_tick = 151199; }, kArrival},
      {"arrival interval with a blank",
       [](Definitions& d) { d.arrival.phase.interval = "151200 <= tick%518400 < 388800"; }, kArrival},
      {"horizontal boundary", [](Definitions& d) { d.arrival.horizontal_boundary += "."; }, kArrival},
      {"vertical boundary", [](Definitions& d) { d.arrival.vertical_boundary.pop_back(); }, kArrival},
      {"requires", [](Definitions& d) { d.arrival.requires_key = "late_caravans.past_the_hedge"; }, kArrival},
      {"grants", [](Definitions& d) { d.arrival.grants_key = "late_caravans.east_road_notice"; }, kArrival},
      {"warning heard", [](Definitions& d) { d.arrival.warning_heard_key = "late_caravans.warned"; }, kArrival},
      {"reward", [](Definitions& d) { d.arrival.reward["coin"] = json::Value(1); }, kArrival},
      {"next lead", [](Definitions& d) { d.arrival.next_lead = "caravan"; }, kArrival},
  };
  for (const auto& c : cases) {
    // Edits are made to a fresh copy, so a refusal can come only from the case's own change.
    Definitions d = reference();
    c.edit(d);
    EXPECT_EQ(check(d, sources()), c.result) << c.name;
  }
}

TEST(ExpeditionDefinitions, CalendarFailureIsPassedOn) {
  // The definitions are the valid reference, so the calendar is the one reason left for a refusal.
  EmbeddedDocuments broken({.calendar = "{}"});
  const Status guard = check_expedition_definitions(reference(), broken, sources());
  ASSERT_FALSE(guard);
  // The expected text is taken from calendar() itself, which shows that the check hands the error
  // on unchanged, without wording of its own.
  EXPECT_EQ(guard.error().text(), broken.calendar().error().text());
  // The arrival check is also called directly, because the full check has already stopped with an
  // error and cannot show what this one does.
  EXPECT_EQ(check_last_green_arrival(reference().arrival, broken).error().text(), broken.calendar().error().text());
}

TEST(LastGreenCopy, CompiledDocument) {
  const std::string_view text = compiled_progress_copy_text();
  // The compiled text ends in a carriage return and a line feed after its closing brace. The
  // reader accepts both as white space, and patterns that span lines must include them.
  EXPECT_EQ(text.substr(text.size() - 3), "}\r\n");
  const auto copy = read_progress_copy(text);
  ASSERT_TRUE(copy) << copy.error().text();
  EXPECT_EQ(copy->key, "late_caravans.past_the_hedge");
  EXPECT_EQ(copy->next_title, "The overdue manifest");
  // Ties the copy to the expedition: its digest must be the source contract that the pins name, so
  // the two have to change together.
  EXPECT_EQ(copy->source_contract_sha256, compiled_expedition_pins().source_contract);
  const auto checked = check_last_green_copy();
  ASSERT_TRUE(checked) << checked.error().text();
  EXPECT_EQ(checked->title, "Past the hedge");
}

TEST(LastGreenCopy, Reader) {
  // Eight values in field order, the last of which goes to next_title.
  const std::string array = R"(["velquor.v4.last-green-copy/1","d","k","t","h","r","nk","nt"])";
  const auto from_array = read_progress_copy(array);
  ASSERT_TRUE(from_array);
  EXPECT_EQ(from_array->next_title, "nt");
  EXPECT_THAT(read_progress_copy(R"(["velquor.v4.last-green-copy/1","d","k","t","h","r","nk"])").error().text(),
              HasSubstr("invalid length 7, expected struct ProgressCopy with 8 elements"));
  const std::string text(compiled_progress_copy_text());
  // The first brace is the document's own, so the added key becomes its first member.
  EXPECT_THAT(read_progress_copy(replaced(text, "{", R"({"extra":"x",)")).error().text(), HasSubstr("unknown field"));
  // The added key is read first, which makes the document's own key the duplicate.
  EXPECT_THAT(read_progress_copy(replaced(text, "{", R"({"key":"x",)")).error().text(),
              HasSubstr("duplicate field `key`"));
  // Raw literals take no escapes, so the line break sits in an ordinary literal between two raw
  // ones, and the compiler joins all three. The comma goes too, since the object would otherwise
  // end in one.
  EXPECT_THAT(read_progress_copy(replaced(text, R"(,)" "\r\n" R"(  "next_title": "The overdue manifest")", "")).error().text(),
              HasSubstr("missing field `next_title`"));
  EXPECT_THAT(read_progress_copy(replaced(text, R"("The overdue manifest")", "null")).error().text(),
              HasSubstr("invalid type"));
}

// The copy and the catalogue must say the same, so a change on either side is refused, down to a
// trailing space or a single character. The error does not tell which side differs.
TEST(LastGreenCopy, AgreesWithTheCatalogue) {
  struct Case {
    const char* name;
    std::string_view from;
    std::string_view to;
    bool in_catalogue;  // the change is made to the catalogue text instead
    std::string result;
  };
  constexpr auto kCopy = "selected Last Green public copy";
  const Case cases[] = {
      {"title with a trailing space", R"("Past the hedge")", R"("Past the hedge ")", false, kCopy},
      {"schema", "last-green-copy/1", "last-green-copy/2", false, kCopy},
      {"key", R"("key": "late_caravans.past_the_hedge")", R"("key": "late_caravans.past_hedge")", false, kCopy},
      {"next key", "caravan_manifest", "caravan_ledger", false, kCopy},
      {"next title", "The overdue manifest", "The late manifest", false, kCopy},
      {"source contract", "33ebff", "33ebfe", false, kCopy},
      {"catalogue hint one character off", "beyond the hedge by day.", "beyond the hedge by day!", true, kCopy},
      {"catalogue return", "return by East Lane. No key, carried", "return by East Lane. No key or carried", true,
       kCopy},
  };
  for (const auto& c : cases) {
    // New sources for each case start with the compiled texts, and only one of the two is changed.
    DefinitionsSources s;
    const std::string copy = c.in_catalogue ? std::string(s.progress_copy) : replaced(std::string(s.progress_copy), c.from, c.to);
    const std::string catalogue =
        c.in_catalogue ? replaced(std::string(s.notice_catalogue), c.from, c.to) : std::string(s.notice_catalogue);
    // Both strings are locals that last until the check has returned, so the sources may safely
    // refer to them.
    s.progress_copy = copy;
    s.notice_catalogue = catalogue;
    const auto checked = check_last_green_copy(s);
    EXPECT_EQ(checked ? "ok" : checked.error().text(), c.result) << c.name;
  }
  DefinitionsSources broken;
  // The text stops inside an object. The reader's own error comes through here, not the text for a
  // copy that differs.
  broken.progress_copy = "{";
  EXPECT_THAT(check_last_green_copy(broken).error().text(), HasSubstr("EOF while parsing"));
  // Only progress_copy was changed in broken, so its catalogue is still the compiled one. Blanks
  // after a JSON document do not alter its content, so the length is all that differs. The padding
  // alone is 16384 characters, which puts the whole above that number.
  const std::string long_catalogue = std::string(broken.notice_catalogue) + std::string(16384, ' ');
  DefinitionsSources oversized;
  oversized.notice_catalogue = long_catalogue;
  EXPECT_EQ(check_last_green_copy(oversized).error().text(), "notice catalogue bound");
}

}  // namespace
}  // namespace kq::content::expedition
