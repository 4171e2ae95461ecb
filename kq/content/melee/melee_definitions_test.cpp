/*
 * Exercises the definitions check at two depths. The first table decodes a reference text, changes
 * the resulting struct and runs the rules alone, so it reaches values that a document could not
 * deliver. The second table edits the text itself and goes through the whole path: size limit,
 * strict reading, the version 1 field check, then the rules. Both reduce their result to a string
 * and compare it exactly, so a row proves which stage refused as well as the refusal.
 */
#include "kq/content/melee/melee_definitions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kq/json/value.h"
#include "tools/content-pack/melee_pack.h"

namespace kq::content::melee {
namespace {

namespace pack = kq::content_pack;

// Success and failure share one string, which lets a table row hold either in the same column. The
// decoded definitions are dropped here, so "admitted" says nothing about their values.
std::string outcome(const Result<Definitions>& result) {
  return result ? std::string("admitted") : result.error().text();
}
// Success reads "ok" here and "admitted" for a document, so an expected text also shows which of
// the two checks a row went through.
std::string outcome(const Status& status) { return status ? std::string("ok") : status.error().text(); }

// The struct comes from the full check of the pack's text, so a row starts from values that
// already satisfy the rules and its refusal comes from its own change. If the reference itself is
// refused, the expectation records the error and a default struct is returned, because
// dereferencing the failed result is not allowed.
Definitions reference(int version) {
  auto d = check_melee_definitions(to_bytes(pack::melee_definitions(version)));
  EXPECT_TRUE(d) << d.error().text();
  return d ? *d : Definitions{};
}

// The document of `object_text` as the array of its members in declaration order, with the
// awareness element given as `awareness`.
std::string array_form(const std::string& object_text, const std::string& awareness) {
  // An array carries no names, so this order must equal the order of the field list of
  // Definitions; a swapped pair would put a value into the wrong member. The null entry holds the
  // second place, that of `public_awareness`. `sword` and `wolf` are copied as they are and stay
  // objects inside the array.
  static const char* names[] = {"schema", nullptr, "qualification_only", "player_hp", "player_mp",
                                "stamina_max", "spend", "regen_per_second", "regen_delay_ticks",
                                "sword", "wolf", "wolf_hp", "parry_ticks", "parry_safe_ticks",
                                "parry_front_mdeg", "readiness_ticks", "maximum_height_delta_mm",
                                "bounds_east", "bounds_north", "wolf_spawn", "wolf_body"};
  // The parse result is dereferenced unchecked, so the caller must pass valid JSON that has each
  // named member.
  const json::Value value = *json::parse_value(object_text);
  std::string out = "[";
  for (const char* name : names) {
    // The text starts as "[", of size 1, so a larger size means that an element is already there
    // and a comma must come first.
    if (out.size() > 1) out += ',';
    // This element comes from the argument because a version 1 object has no such member to look
    // up, yet the array still needs something in its place.
    if (name == nullptr) {
      out += awareness;
    } else {
      json::append_value(out, *value.find(name));
    }
  }
  return out + "]";
}

// Many rows come in pairs around a limit, the last value accepted and the first refused, such as
// regeneration 1000 and 1001. A limit moved by one therefore fails a row. The rows at the end
// break two groups at once and fix the order in which the groups are judged.
TEST(MeleeDefinitions, RulesInTheirGroups) {
  struct Case {
    const char* name;
    int version;
    // The change works on the decoded struct and so bypasses the reader. Version 1 with awareness
    // thus ends in the mechanics text here, while the same content as a JSON object is stopped
    // earlier as a legacy field.
    std::function<void(Definitions&)> change;
    const char* text;
  };
  // The text names the group and not the rule within it. That is why the row for the arena past a
  // kilometre also moves the wolf to -995000: with the spawn inside the range and a span of 10001,
  // only the kilometre limit is broken.
  const auto mechanics = "melee mechanics bounds";
  // Both attacks share this text. A wolf critical chance of 101 gets it because the common limit
  // of 100 is judged first; a chance of 1 passes that limit and meets the wolf's own rule.
  const auto attack = "melee attack bounds";
  // Some rows need their arithmetic. Damage is limited after the multiplier: 10000 at 409 percent
  // is 40900 and 4096 at 1000 percent is 40960, both accepted, while 10000 at 410 percent is 41000
  // and refused. The extreme arena spans 4294967295, which as a signed 32-bit difference would
  // wrap to -1 and look small. A body value of -1 read as unsigned is 4294967295, far past 10000.
  // The smallest body passes because its fifth value 0 is below its second value 1.
  const std::vector<Case> cases = {
      {"version 2 as authored", 2, [](Definitions&) {}, "ok"},
      {"version 1 as authored", 1, [](Definitions&) {}, "ok"},
      // Awareness by version.
      {"version 1 with awareness", 1,
       [](Definitions& d) { d.public_awareness = PublicAwareness{"velquor.v4.public-awareness/1", 5}; }, mechanics},
      {"version 2 without awareness", 2, [](Definitions& d) { d.public_awareness.reset(); }, mechanics},
      {"awareness range 0", 2, [](Definitions& d) { d.public_awareness->range_mm = 0; }, mechanics},
      {"awareness range 1", 2, [](Definitions& d) { d.public_awareness->range_mm = 1; }, "ok"},
      {"awareness range 1000000", 2, [](Definitions& d) { d.public_awareness->range_mm = 1000000; }, "ok"},
      {"awareness range 1000001", 2, [](Definitions& d) { d.public_awareness->range_mm = 1000001; }, mechanics},
      {"another awareness schema", 2,
       [](Definitions& d) { d.public_awareness->schema = "velquor.v4.public-awareness/2"; }, mechanics},
      {"another definitions version", 2, [](Definitions& d) { d.schema = "velquor.v4.melee-definitions/3"; },
       mechanics},
      {"not for qualification", 2, [](Definitions& d) { d.qualification_only = false; }, mechanics},
      // Points and stamina.
      {"no player hit points", 2, [](Definitions& d) { d.player_hp = 0; }, mechanics},
      {"no player mana", 2, [](Definitions& d) { d.player_mp = 0; }, mechanics},
      {"no stamina", 2, [](Definitions& d) { d.stamina_max = 0; d.spend = 0; }, mechanics},
      {"no wolf hit points", 2, [](Definitions& d) { d.wolf_hp = 0; }, mechanics},
      {"no spend", 2, [](Definitions& d) { d.spend = 0; }, mechanics},
      {"spend of all the stamina", 2, [](Definitions& d) { d.spend = d.stamina_max; }, "ok"},
      {"spend past the stamina", 2, [](Definitions& d) { d.spend = d.stamina_max + 1; }, mechanics},
      {"regeneration 1000", 2, [](Definitions& d) { d.regen_per_second = 1000; }, "ok"},
      {"regeneration 1001", 2, [](Definitions& d) { d.regen_per_second = 1001; }, mechanics},
      {"regeneration delay 36000", 2, [](Definitions& d) { d.regen_delay_ticks = 36000; }, "ok"},
      {"regeneration delay 36001", 2, [](Definitions& d) { d.regen_delay_ticks = 36001; }, mechanics},
      {"no readiness", 2, [](Definitions& d) { d.readiness_ticks = 0; }, mechanics},
      {"readiness 3601", 2, [](Definitions& d) { d.readiness_ticks = 3601; }, mechanics},
      // Parry.
      {"parry 3601", 2, [](Definitions& d) { d.parry_ticks = 3601; }, mechanics},
      {"no parry", 2, [](Definitions& d) { d.parry_ticks = 0; d.parry_safe_ticks = {0, 0}; }, mechanics},
      {"safe window of the whole parry", 2, [](Definitions& d) { d.parry_safe_ticks = {0, d.parry_ticks}; },
       "ok"},
      {"empty safe window", 2, [](Definitions& d) { d.parry_safe_ticks = {5, 5}; }, mechanics},
      {"safe window past the parry", 2,
       [](Definitions& d) { d.parry_safe_ticks = {0, static_cast<std::uint16_t>(d.parry_ticks + 1)}; },
       mechanics},
      {"parry front 89999", 2, [](Definitions& d) { d.parry_front_mdeg = 89999; }, "ok"},
      {"parry front 90000", 2, [](Definitions& d) { d.parry_front_mdeg = 90000; }, mechanics},
      {"parry front 0", 2, [](Definitions& d) { d.parry_front_mdeg = 0; }, mechanics},
      {"height delta 10000", 2, [](Definitions& d) { d.maximum_height_delta_mm = 10000; }, "ok"},
      {"height delta 10001", 2, [](Definitions& d) { d.maximum_height_delta_mm = 10001; }, mechanics},
      {"no height delta", 2, [](Definitions& d) { d.maximum_height_delta_mm = 0; }, mechanics},
      // Arena and wolf.
      {"arena span 100000", 2,
       [](Definitions& d) { d.bounds_east = {-50000, 50000}; d.wolf_spawn[0] = 0; }, "ok"},
      {"arena span 100001", 2, [](Definitions& d) { d.bounds_east = {-50000, 50001}; }, mechanics},
      {"empty arena", 2, [](Definitions& d) { d.bounds_north = {5, 5}; }, mechanics},
      {"reversed arena", 2, [](Definitions& d) { d.bounds_north = {40000, 0}; }, mechanics},
      {"arena past a kilometre", 2,
       [](Definitions& d) { d.bounds_east = {-1000001, -990000}; d.wolf_spawn[0] = -995000; }, mechanics},
      {"arena at a kilometre", 2,
       [](Definitions& d) { d.bounds_east = {-1000000, -990000}; d.wolf_spawn[0] = -995000; }, "ok"},
      {"extreme arena whose span overflows 32 bits", 2,
       [](Definitions& d) { d.bounds_east = {-2147483647 - 1, 2147483647}; }, mechanics},
      {"wolf on a corner", 2,
       [](Definitions& d) { d.wolf_spawn = {d.bounds_east[0], d.bounds_north[1], 0}; }, "ok"},
      {"wolf east of the arena", 2, [](Definitions& d) { d.wolf_spawn[0] = d.bounds_east[1] + 1; }, mechanics},
      {"wolf south of the arena", 2, [](Definitions& d) { d.wolf_spawn[1] = d.bounds_north[0] - 1; },
       mechanics},
      {"wolf high above", 2, [](Definitions& d) { d.wolf_spawn[2] = 1000001; }, mechanics},
      {"smallest wolf body", 2, [](Definitions& d) { d.wolf_body = {1, 1, 0, 0, 0}; }, "ok"},
      {"wolf body without width", 2, [](Definitions& d) { d.wolf_body = {0, 1, 0, 0, 0}; }, mechanics},
      {"wolf body fifth not below second", 2, [](Definitions& d) { d.wolf_body = {1, 0, 0, 0, 0}; },
       mechanics},
      {"wolf body negative", 2, [](Definitions& d) { d.wolf_body = {1, 5, 0, -1, 0}; }, mechanics},
      {"wolf body past 10000", 2, [](Definitions& d) { d.wolf_body = {1, 10001, 0, 0, 0}; }, mechanics},
      {"wolf body of 10000", 2, [](Definitions& d) { d.wolf_body = {10000, 10000, 10000, 10000, 9999}; },
       "ok"},
      // Attacks.
      {"sword timing summing to 36000", 2, [](Definitions& d) { d.sword.timing = {12000, 12000, 12000}; },
       "ok"},
      {"sword timing summing to 36001", 2, [](Definitions& d) { d.sword.timing = {12000, 12000, 12001}; },
       attack},
      {"sword timing of large phases", 2, [](Definitions& d) { d.sword.timing = {65535, 65535, 65535}; },
       attack},
      {"sword without windup", 2, [](Definitions& d) { d.sword.timing.windup = 0; }, attack},
      {"sword without recovery", 2, [](Definitions& d) { d.sword.timing.recovery = 0; }, attack},
      {"sword without range", 2, [](Definitions& d) { d.sword.range_mm = 0; }, attack},
      {"sword range 10001", 2, [](Definitions& d) { d.sword.range_mm = 10001; }, attack},
      {"sword half angle 90000", 2, [](Definitions& d) { d.sword.half_angle_mdeg = 90000; }, attack},
      {"sword without damage", 2, [](Definitions& d) { d.sword.base_damage = 0; }, attack},
      {"sword critical 100", 2, [](Definitions& d) { d.sword.critical_percent = 100; }, "ok"},
      {"sword critical 101", 2, [](Definitions& d) { d.sword.critical_percent = 101; }, attack},
      {"sword multiplier 99", 2, [](Definitions& d) { d.sword.critical_multiplier_percent = 99; }, attack},
      {"sword multiplier 1001", 2, [](Definitions& d) { d.sword.critical_multiplier_percent = 1001; }, attack},
      {"damage 10000 at 409", 2,
       [](Definitions& d) { d.sword.base_damage = 10000; d.sword.critical_multiplier_percent = 409; }, "ok"},
      {"damage 10000 at 410", 2,
       [](Definitions& d) { d.sword.base_damage = 10000; d.sword.critical_multiplier_percent = 410; }, attack},
      {"damage 4096 at 1000", 2,
       [](Definitions& d) { d.sword.base_damage = 4096; d.sword.critical_multiplier_percent = 1000; }, "ok"},
      {"wolf without range", 2, [](Definitions& d) { d.wolf.range_mm = 0; }, attack},
      {"wolf critical 1", 2, [](Definitions& d) { d.wolf.critical_percent = 1; }, "wolf critical unsupported"},
      {"wolf critical 101", 2, [](Definitions& d) { d.wolf.critical_percent = 101; }, attack},
      // The first group decides.
      {"mechanics and attack broken", 2,
       [](Definitions& d) { d.player_hp = 0; d.sword.range_mm = 0; }, mechanics},
      {"attack broken and wolf critical", 2,
       [](Definitions& d) { d.sword.range_mm = 0; d.wolf.critical_percent = 1; }, attack},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets its own freshly decoded struct, so a change cannot leak into the next row.
    Definitions d = reference(c.version);
    c.change(d);
    EXPECT_EQ(outcome(check_melee_rules(d)), c.text);
  }
}

// Rows that break two stages show the order of the checks. 8193 opening braces are refused for
// their size and not their syntax, so the size is tested before the reader sees the text.
TEST(MeleeDefinitions, Documents) {
  const std::string v1 = pack::melee_definitions(1);
  const std::string v2 = pack::melee_definitions(2);
  // Replaces the first occurrence only, in a copy, so `v1` and `v2` stay intact for the other
  // rows. If the pack's text no longer contains `from`, the expectation fails and names it;
  // otherwise the row would test an unedited document.
  const auto with = [](std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  // Spaces after a JSON document carry no meaning, so only the length changes and 8192 bytes can
  // still be admitted. The text must be shorter than `size`, since resize would otherwise cut it.
  const auto padded = [](std::string text, std::size_t size) {
    text.resize(size, ' ');
    return text;
  };
  // This must match the awareness object in the version 2 text byte for byte, because one row
  // searches for it there and replaces it with null. The other rows insert it where version 1 has
  // none.
  const std::string awareness = R"({"schema":"velquor.v4.public-awareness/1","range_mm":30000})";
  struct Case {
    const char* name;
    std::string document;
    std::string text;
  };
  // In an object, version 1 may not even name awareness as null. An array names nothing, so null
  // there leaves the optional empty and is admitted, while a real value is read and then refused
  // by the mechanics rules. The full text for the undeclared member would be 390 characters; the
  // cut to 384 removes its last six, so that row does not compare the column number.
  const std::vector<Case> cases = {
      {"version 1", v1, "admitted"},
      {"version 2", v2, "admitted"},
      {"8192 bytes", padded(v2, 8192), "admitted"},
      {"8193 bytes", padded(v2, 8193), "melee definitions bound"},
      {"8193 bytes that are not JSON", std::string(8193, '{'), "melee definitions bound"},
      {"version 1 naming awareness as null",
       with(v1, "\"qualification_only\"", "\"public_awareness\":null,\"qualification_only\""),
       "legacy awareness field"},
      {"version 1 naming awareness",
       with(v1, "\"qualification_only\"", "\"public_awareness\":" + awareness + ",\"qualification_only\""),
       "legacy awareness field"},
      {"version 1 as an array", array_form(v1, "null"), "admitted"},
      {"version 1 as an array with awareness", array_form(v1, awareness), "melee mechanics bounds"},
      {"version 2 as an array", array_form(v2, awareness), "admitted"},
      {"version 2 with null awareness", with(v2, awareness, "null"), "melee mechanics bounds"},
      {"another version", with(v2, "melee-definitions/2", "melee-definitions/7"), "melee mechanics bounds"},
      {"a rule broken", with(v2, "\"player_hp\":100", "\"player_hp\":0"), "melee mechanics bounds"},
      {"an undeclared member", with(v2, "\"wolf_hp\"", "\"wolf_mp\":1,\"wolf_hp\""),
       std::string("unknown field `wolf_mp`, expected one of `schema`, `public_awareness`, `qualification_only`, "
       "`player_hp`, `player_mp`, `stamina_max`, `spend`, `regen_per_second`, `regen_delay_ticks`, "
       "`sword`, `wolf`, `wolf_hp`, `parry_ticks`, `parry_safe_ticks`, `parry_front_mdeg`, "
       "`readiness_ticks`, `maximum_height_delta_mm`, `bounds_east`, `bounds_north`, `wolf_spawn`, "
       "`wolf_body` at line 1 column 171")
           .substr(0, 384)},  // an error text is cut to 384 characters
      {"a missing member", with(v2, "\"wolf_hp\":264,", ""), "missing field `wolf_hp` at line 1 column 824"},
      {"negative hit points", with(v2, "\"player_hp\":100", "\"player_hp\":-1"),
       "invalid value: integer `-1`, expected u16 at line 1 column 162"},
      {"a wolf body of four", with(v2, "[400,700,500,300,100]", "[400,700,500,300]"),
       "invalid length 4, expected an array of length 5 at line 1 column 833"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The reader's errors include line and column, so these rows depend on the exact layout of the
    // pack's text. A longer value placed before `player_hp` would move column 162 although no rule
    // had changed.
    EXPECT_EQ(outcome(check_melee_definitions(to_bytes(c.document))), c.text);
  }
}

}  // namespace
}  // namespace kq::content::melee
