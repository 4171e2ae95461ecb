/*
 * Feeds whole JSON documents to check_captain_envelope and check_captain_route and compares the
 * outcome, "ok" or an error message, with the one expected. Rows that edit a document start from a
 * freshly made copy of the builder's, so no row sees another's change. Two tests use the
 * compiled-in selections instead. Envelope rules that come after the equality check are reached by
 * admitting the edited text itself. The route is checked against a small physical domain whose
 * bounds the rows touch and overstep.
 */
#include "kq/content/captain/captain_envelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "kq/content/captain/captain_test_support.h"
#include "kq/content/chain/content_digest.h"
#include "tools/content-pack/captain_pack.h"

namespace kq::content::captain {
namespace {

namespace pack = kq::content_pack;
using namespace testing;

// The builder's selections as the admitted ones.
struct Admitted {
  std::string without = reference_selection_text(false);
  std::string with = reference_selection_text(true);
  // The views point into this object's own strings, so it has to outlive the result. Calling
  // view() on a temporary would leave both views dangling once the full expression ends.
  AdmittedSelections view() const { return {without, with}; }
};

// The spaces go in front of the last character, where JSON allows whitespace whether that
// character is the closing brace or a newline after it, so the value is unchanged and only the
// length grows. The text must not be empty and must not already exceed size, because the
// subtraction is unsigned and would wrap.
std::string padded_to(std::string text, std::size_t size) {
  text.insert(text.size() - 1, size - text.size(), ' ');
  return text;
}

// Each selection is both the input and one of the admitted values, which leaves the parser, the
// reader and the rules on schema, route size and pins as the things that could refuse it.
TEST(CaptainEnvelope, TheCompiledInSelectionsParseAndAdmitThemselves) {
  const AdmittedSelections compiled = compiled_captain_selections();
  const auto without = check_captain_envelope(compiled.without_halving);
  ASSERT_TRUE(without) << without.error().text();
  EXPECT_FALSE(without->halving);
  const auto with = check_captain_envelope(compiled.with_halving);
  ASSERT_TRUE(with) << with.error().text();
  ASSERT_TRUE(with->halving);
  EXPECT_EQ(with->halving->record.path, "captain/halving/halving.json");
  EXPECT_EQ(with->halving->record.bytes, 54981u);
  EXPECT_EQ(with->predecessor.bytes, 732u);
  EXPECT_EQ(with->route.bytes, 3146u);
}

// The builder's files have their released paths and sizes, so the compiled-in selections pin
// them as released.
TEST(CaptainEnvelope, TheCompiledInSelectionPinsTheReleasedFiles) {
  const auto era = check_captain_envelope(compiled_captain_selections().with_halving);
  ASSERT_TRUE(era) << era.error().text();
  const Art& a = era->art;
  const HalvingArt& h = *era->halving;
  // The pins are held by pointer into era, which stays alive to the end of the test. The selection
  // with halving is used because it has the art pins and the halving pins in one document.
  const std::vector<std::pair<const FilePin*, std::pair<std::string_view, std::uint64_t>>> pins = {
      {&era->predecessor, {"previous/manifest.json", 732}},
      {&era->route, {"private/captain-route.json", 3146}},
      {&a.appearance, {"captain/appearance.glb", 6917476}},
      {&a.motion, {"captain/combat.glb", 465592}},
      {&a.hatchet.held, {"captain/hatchet.held.glb", 2250392}},
      {&a.hatchet.stowed, {"captain/hatchet.stowed.glb", 2250396}},
      {&a.hatchet.world, {"captain/hatchet.world.glb", 2250360}},
      {&a.sash.held, {"captain/sash.held.glb", 709984}},
      {&a.sash.stowed, {"captain/sash.stowed.glb", 709988}},
      {&a.sash.world, {"captain/sash.world.glb", 709984}},
      {&a.ring.held, {"captain/ring.held.glb", 1637668}},
      {&a.ring.stowed, {"captain/ring.stowed.glb", 1637672}},
      {&a.ring.world, {"captain/ring.world.glb", 1637672}},
      {&h.record, {"captain/halving/halving.json", 54981}},
      {&h.clips, {"captain/halving/halving.glb", 374860}},
      {&h.cut, {"captain/halving/cut.json", 20647}},
      {&h.remainder, {"captain/halving/remainder.glb", 5261816}},
      {&h.head, {"captain/halving/head.glb", 2344304}},
      {&h.torso, {"captain/halving/torso.glb", 580236}},
      {&h.arm_l, {"captain/halving/armL.glb", 2067044}},
      {&h.arm_r, {"captain/halving/armR.glb", 430652}},
  };
  for (const auto& [pin, expected] : pins) {
    EXPECT_EQ(pin->path, expected.first);
    EXPECT_EQ(pin->bytes, expected.second) << pin->path;
  }
  EXPECT_EQ(a.held_mount.joint, "hand.R");
  EXPECT_EQ(a.stowed_mount.joint, "pelvis");
  // EXPECT_EQ on doubles is exact, so these entries have to come through the parser without any
  // rounding difference.
  EXPECT_EQ(a.stowed_mount.matrix[2][3], 0.2078554042793065);
  EXPECT_EQ(a.held_mount.matrix[2][1], -0.9722184538841248);
}

TEST(CaptainEnvelope, EqualityWithTheAdmittedSelections) {
  const Admitted admitted;
  // Turns round the top-level members only; nested objects keep their order. The members and their
  // values stay the same, so the result is admitted only if the comparison ignores key order.
  const auto reversed = [](bool halving) {
    json::Value v = reference_selection(halving);
    std::reverse(v.as_object()->begin(), v.as_object()->end());
    return json::write_value(v);
  };
  // Edits the parsed value rather than the text, so the result is well-formed JSON and, layout
  // apart, differs from the builder's selection only in what change touches.
  const auto changed = [](bool halving, const std::function<void(json::Value&)>& change) {
    json::Value v = reference_selection(halving);
    change(v);
    return json::write_value(v);
  };
  const std::string not_admitted = "captain envelope is not the admitted E04-F01A or E04-F02 selection";
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;
  };
  // Size is judged on the raw bytes before parsing: 8193 opening braces give the bound error, not
  // a syntax error, while the padded 8192-byte text passes. Equality is on JSON values, so layout
  // and key order are free, but an integer and a float differ: 1 does not match 1.0, nor does
  // 732.0 match 732. A member holding null is not the same as a missing member. The last two rows
  // are refused by the parser, ahead of the comparison.
  const std::vector<Case> cases = {
      {"without halving", admitted.without, "ok"},
      {"with halving", admitted.with, "ok"},
      {"8192 bytes", padded_to(admitted.with, 8192), "ok"},
      {"8193 bytes", padded_to(admitted.with, 8193), "captain envelope bound"},
      {"8193 bytes that are no JSON", std::string(8193, '{'), "captain envelope bound"},
      {"compact", json::write_value(parse(admitted.with)), "ok"},
      {"keys in another order", reversed(false), "ok"},
      {"a matrix entry 1.0 written as 1",
       changed(false, [](json::Value& v) {
         (*(*at(v, {"art", "held_mount", "matrix"}).as_array())[3].as_array())[3] = json::Value(1);
       }),
       not_admitted},
      {"732 written as 732.0", changed(true, [](json::Value& v) { at(v, {"predecessor", "bytes"}) = json::Value(732.0); }),
       not_admitted},
      {"an added halving null", changed(false, [](json::Value& v) { v.set("halving", json::Value{}); }), not_admitted},
      {"another art study", changed(true, [](json::Value& v) { at(v, {"art_study_sha256"}) = json::Value(std::string(64, 'a')); }),
       not_admitted},
      {"a repeated key", "{\"schema\":1,\"schema\":1}", "duplicate fitted JSON key"},
      {"trailing characters", admitted.without + "x", "trailing characters"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(check_captain_envelope(c.bytes, admitted.view())), c.expected) << c.name;
  }
}

// The rules after the comparison, reached with selections that admit the changed document.
TEST(CaptainEnvelope, RulesOfAnAdmittedDocument) {
  struct Case {
    const char* name;
    bool halving;
    std::function<void(json::Value&)> change;
    std::string expected;
  };
  // The key path of the pin and the new path are captured by value, since the edit runs later from
  // the table, when the arguments of this call are gone.
  const auto pin_path = [](testing::KeyPath pin, std::string path) {
    return [pin, path](json::Value& v) {
      json::Value& p = at(v, pin);
      at(p, {"path"}) = json::Value(path);
    };
  };
  // A pin's size runs from 1 to 67108864 bytes and its path from 1 to 1024 bytes; the path is
  // relative, with no colon and no empty, "." or ".." part. The route has its own, lower limit, so
  // 4097 is refused there although it is far below the general one. Paths have to differ over the
  // whole selection, even between a halving record and the route.
  const std::vector<Case> cases = {
      {"schema /2", false, [](json::Value& v) { at(v, {"schema"}) = json::Value("velquor.v4.captain-era/2"); },
       "captain envelope schema or private route bound"},
      {"route of 4097 bytes", false, [](json::Value& v) { at(v, {"route", "bytes"}) = json::Value(4097); },
       "captain envelope schema or private route bound"},
      {"route of 4096 bytes", false, [](json::Value& v) { at(v, {"route", "bytes"}) = json::Value(4096); }, "ok"},
      {"route pin bound before the pins", false,
       [](json::Value& v) {
         // Both edits are faults. The message names the route bound, so that rule is judged before
         // the motion pin is looked at.
         at(v, {"route", "bytes"}) = json::Value(4097);
         at(v, {"art", "motion", "bytes"}) = json::Value(0);
       },
       "captain envelope schema or private route bound"},
      {"upper-case digest", false,
       [](json::Value& v) {
         // The digest still stands for the same 32 bytes; only its letters change case, so the
         // refusal comes from the spelling alone.
         std::string d = *at(v, {"art", "ring", "world", "sha256"}).as_text();
         std::transform(d.begin(), d.end(), d.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
         at(v, {"art", "ring", "world", "sha256"}) = json::Value(d);
       },
       "fitted file pin/path"},
      {"no bytes", true, [](json::Value& v) { at(v, {"halving", "arm_r", "bytes"}) = json::Value(0); },
       "fitted file pin/path"},
      {"67108864 bytes", true, [](json::Value& v) { at(v, {"halving", "arm_r", "bytes"}) = json::Value(67108864); },
       "ok"},
      {"67108865 bytes", true, [](json::Value& v) { at(v, {"halving", "arm_r", "bytes"}) = json::Value(67108865); },
       "fitted file pin/path"},
      {"path with ..", false, pin_path({"predecessor"}, "../manifest.json"), "fitted file pin/path"},
      {"path with .", false, pin_path({"predecessor"}, "previous/./manifest.json"), "fitted file pin/path"},
      {"path with an empty part", false, pin_path({"predecessor"}, "previous//manifest.json"), "fitted file pin/path"},
      {"absolute path", false, pin_path({"route"}, "/private/captain-route.json"), "fitted file pin/path"},
      {"path with a colon", false, pin_path({"route"}, "private/c:route.json"), "fitted file pin/path"},
      {"empty path", false, pin_path({"route"}, ""), "fitted file pin/path"},
      {"path of 1024 bytes", false, pin_path({"route"}, std::string(1024, 'r')), "ok"},
      {"path of 1025 bytes", false, pin_path({"route"}, std::string(1025, 'r')), "fitted file pin/path"},
      {"two items share a path", false, pin_path({"art", "ring", "world"}, "captain/ring.held.glb"),
       "captain selection repeats a path"},
      {"the record has the route's path", true, pin_path({"halving", "record"}, "private/captain-route.json"),
       "captain selection repeats a path"},
      {"a broken pin after a repeated path", true,
       [](json::Value& v) {
         // Motion now repeats the path of appearance, and head, further on, has no bytes.
         // Reporting the repeat means that pins are taken one by one with both checks made on
         // each; a first pass over the form of all pins would have answered "fitted file
         // pin/path".
         at(v, {"art", "motion", "path"}) = json::Value("captain/appearance.glb");
         at(v, {"halving", "head", "bytes"}) = json::Value(0);
       },
       "captain selection repeats a path"},
      {"a reader error", false, [](json::Value& v) { testing::erase(v, {"art"}, "ring"); }, "missing field `ring`"},
  };
  for (const Case& c : cases) {
    json::Value v = reference_selection(c.halving);
    c.change(v);
    const std::string text = json::write_value(v);
    // The text is passed as both admitted selections, so it equals one by construction and the
    // later rules decide the outcome. This also lets the document without `ring` get as far as the
    // reader instead of failing the comparison.
    EXPECT_EQ(outcome(check_captain_envelope(text, {text, text})), c.expected) << c.name;
  }
}

// These bounds fit the builder's route tightly: it passes here, yet taking 1 off the north
// maximum, as the end of the route test does, makes it fail. Both ends belong to the domain, since
// a knot at east 112000, north -2300 is accepted while 112001 or -2301 is not.
Physical route_domain() {
  Physical physical;
  physical.domain.east = {-41000, 112000};
  physical.domain.north = {-2300, 32000};
  return physical;
}

TEST(CaptainRoute, Rules) {
  const std::string identity_rule = "captain route identity, geometry or schedule";
  struct Case {
    const char* name;
    std::function<void(json::Value&)> change;
    std::string expected;
  };
  const auto set = [](testing::KeyPath path, json::Value value) {
    return [path, value](json::Value& v) { at(v, path) = value; };
  };
  // Component 0 is east, 1 is north and 2 is height. The edit replaces one number and leaves the
  // count of knots alone.
  const auto knot = [](std::size_t i, int component, std::int64_t value) {
    return [=](json::Value& v) { (*(*at(v, {"knots_mm"}).as_array())[i].as_array())[component] = json::Value(value); };
  };
  // Taken from the builder's route so that it names the right calendar and is wrong in letter case
  // only.
  const std::string upper_calendar = [] {
    std::string d = *parse(pack::captain_route_text()).find("calendar_sha256")->as_text();
    std::transform(d.begin(), d.end(), d.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    return d;
  }();
  // The line in the knot rows is at north 20000: knot 27 may not drop to 19999, knot 29 may not
  // reach 20000, and knot 28 may stand on it. Height goes up to 1000000 inclusive. The rules
  // checked after reading share one message, so the row name is what tells failures apart. A speed
  // of -1 never gets that far, because the reader refuses it as a u32.
  const std::vector<Case> cases = {
      {"the builder's route", [](json::Value&) {}, "ok"},
      {"schema /2", set({"schema"}, json::Value("velquor.v4.captain-route/2")), identity_rule},
      {"upper-case calendar digest", set({"calendar_sha256"}, json::Value(upper_calendar)), identity_rule},
      {"another calendar", set({"calendar_sha256"}, json::Value(std::string(64, 'a'))), identity_rule},
      {"upper-case region digest", set({"region_packet_sha256"}, json::Value(std::string(64, 'A'))), identity_rule},
      {"short source digest", set({"route_source_sha256"}, json::Value(std::string(63, 'a'))), identity_rule},
      {"half width 281", set({"body", "half_width_mm"}, json::Value(281)), identity_rule},
      {"clearance 1999", set({"body", "clearance_height_mm"}, json::Value(1999)), identity_rule},
      {"step up 351", set({"body", "step_up_mm"}, json::Value(351)), identity_rule},
      {"drop 649", set({"body", "drop_mm"}, json::Value(649)), identity_rule},
      {"wall allowance 121", set({"body", "wall_foot_allowance_mm"}, json::Value(121)), identity_rule},
      {"speed 1801", set({"walk_mm_s"}, json::Value(1801)), identity_rule},
      {"50 knots", [](json::Value& v) { at(v, {"knots_mm"}).as_array()->erase(at(v, {"knots_mm"}).as_array()->begin() + 10); },
       identity_rule},
      {"first knot moved", knot(0, 2, 28001), identity_rule},
      {"last knot moved", knot(50, 0, 111999), identity_rule},
      {"knot 28 north on the line", knot(28, 1, 20000), "ok"},
      {"knot 29 north on the line", knot(29, 1, 20000), identity_rule},
      {"knot 27 south of the line", knot(27, 1, 19999), identity_rule},
      {"a knot outside the domain's east", knot(20, 0, 112001), identity_rule},
      {"a knot outside the domain's north", knot(40, 1, -2301), identity_rule},
      {"a knot on the domain's corner", [&](json::Value& v) { knot(40, 0, 112000)(v); knot(40, 1, -2300)(v); }, "ok"},
      {"a knot too high", knot(20, 2, 1000001), identity_rule},
      {"a knot a million up", knot(20, 2, 1000000), "ok"},
      {"two equal neighbours",
       [](json::Value& v) {
         // Copying knot 10 over knot 11 keeps the count at 51 and every knot inside the domain, so
         // what is left to refuse is the step of zero length.
         json::Array& knots = *at(v, {"knots_mm"}).as_array();
         knots[11] = knots[10];
       },
       identity_rule},
      {"a reader error", set({"walk_mm_s"}, json::Value(-1)), "invalid value: integer `-1`, expected u32"},
  };
  for (const Case& c : cases) {
    json::Value v = parse(pack::captain_route_text());
    c.change(v);
    EXPECT_EQ(outcome(check_captain_route(json::write_value(v), route_domain())), c.expected) << c.name;
  }
  const std::string text = pack::captain_route_text();
  // Padding counts towards the bound although it does not alter the value: the same route passes
  // at 4096 bytes and is refused at 4097.
  EXPECT_EQ(outcome(check_captain_route(padded_to(text, 4096), route_domain())), "ok");
  EXPECT_EQ(outcome(check_captain_route(padded_to(text, 4097), route_domain())), "captain route bound");
  // Only the domain changes, not the document, which shows that the limits come from the Physical
  // argument and not from constants.
  Physical narrow = route_domain();
  narrow.domain.north = {-2300, 31999};
  EXPECT_EQ(outcome(check_captain_route(text, narrow)), identity_rule) << "the first knot leaves the domain";
}

}  // namespace
}  // namespace kq::content::captain
