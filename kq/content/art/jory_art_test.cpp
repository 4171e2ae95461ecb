/*
 * Tests that a full jory art section survives reading and writing, that malformed JSON is refused
 * with an exact message, and that the contract check refuses single changes to a valid section.
 * pin_of and modules build the JSON that reference wraps, and that one text serves both the round
 * trip and the check. Some of its numbers sit right on the contract's limits, so a stricter check
 * fails here.
 */
#include "kq/content/art/jory_art.h"

#include <gtest/gtest.h>

#include "kq/content/art/art_test_support.h"

namespace kq::content {
namespace {

// The digest is 63 times the letter a plus one letter chosen by i, so the modules get distinct
// digests, as the contract demands: module 0 ends in a, module 10 in k.
std::string pin_of(int i) {
  return R"({"path":"m)" + std::to_string(i) + R"(.bin","sha256":")" + std::string(63, 'a') +
         static_cast<char>('a' + i) + R"(","bytes":)" + std::to_string(100 + i) + "}";
}

// The ids and slots repeat the table that the check compares with, in the same order; a change
// there has to be made here too.
std::string modules() {
  const char* table[][2] = {{"head", nullptr},          {"body", nullptr},
                            {"hand_left", nullptr},     {"hand_right", nullptr},
                            {"quills", nullptr},        {"part_inner_linen", "chest"},
                            {"part_leather_apron", "chest"}, {"part_trousers", "legs"},
                            {"part_apron_tie", "waist"}, {"part_work_boots", "feet"},
                            {"part_smith_hammer", "mainhand"}};
  std::string out = "[";
  for (int i = 0; i < 11; ++i) {
    if (i) out += ",";
    // Module i owns the node n followed by i, so no name repeats. The head gets 65536 vertices,
    // the highest count allowed, and the others i + 1: 2 for the body, 11 for the hammer.
    out += std::string(R"({"id":")") + table[i][0] + R"(","slot":)" +
           (table[i][1] ? "\"" + std::string(table[i][1]) + "\"" : std::string("null")) +
           R"(,"mesh_nodes":["n)" + std::to_string(i) + R"("],"vertices":)" + std::to_string(i == 0 ? 65536 : 1 + i) +
           R"(,"model":)" + pin_of(i) + "}";
  }
  return out + "]";
}

// The last contact, 47, is the highest that a clip of 48 ticks allows.
std::string reference() {
  return R"({"schema":"velquor.v4.jory-art/1","actor":15,"family":5,"fit":"male_adult_thin","joints":54,"modules":)" +
         modules() +
         R"(,"tool":"part_smith_hammer","tool_clips":["ToolWork"],"clips":["ToolWork"],"ticks":{"ToolWork":48},)"
         R"("contacts":[12,30,47],"bank":)" + art_test::pin("jory.bank") + "}";
}

TEST(JoryArt, ReferenceRoundTrip) {
  art_test::expect_round_trip<jory_art::Art>(reference(), deserialize_jory_art, jory_art_from_value,
                                             serialize_jory_art, jory_art_to_value);
  // A module without `slot` reads as one whose slot is null; a repeated clip keeps its later ticks.
  const auto art = deserialize_jory_art(
      R"(["s",1,255,"f",2,[{"id":"head","mesh_nodes":[],"vertices":1,"model":)" + art_test::pin("a") +
      R"(},["body",null,[],1,)" + art_test::pin("b") + R"(]],"t",[],[],{"ToolWork":5,"ToolWork":7},[],)" +
      art_test::pin("c") + "]");
  // Stops the test before the dereferences below if the read failed. The section has empty
  // contacts and an unknown schema, so its success also shows that reading does not apply the
  // contract.
  ASSERT_TRUE(art) << art.error().text();
  EXPECT_FALSE(art->modules[0].slot);
  // 255 is the largest value an 8-bit family holds; 256 is among the refused forms.
  EXPECT_EQ(art->family, 255);
  EXPECT_EQ(art->ticks.at("ToolWork"), 7u);
  std::string text;
  serialize_jory_art(text, *art);
  EXPECT_NE(text.find(R"({"id":"head","slot":null,)"), std::string::npos) << text;
}

TEST(JoryArt, RefusedForms) {
  // Closes a section in array form after its modules: these six elements and the six before them
  // make the 12 that Art needs.
  const std::string tail = R"(,"t",[],[],{},[],)" + art_test::pin("c") + "]";
  // Array elements are read by position, so the module that leaves out its slot offers its empty
  // node list as the slot and fails on the type. Leaving a slot out works in the object form only.
  const art_test::Refused cases[] = {
      {R"(["s",1,256,"f",2,[])" + tail, "invalid value: integer `256`, expected u8"},
      {R"(["s",-1,5,"f",2,[])" + tail, "invalid value: integer `-1`, expected u64"},
      {R"(["s",1,5,"f",2,[],"t",[],[],{},[]])", "invalid length 11, expected struct Art with 12 elements"},
      {R"(["s",1,5,"f",2,[["head",null,[],1]])" + tail, "invalid length 4, expected struct Module with 5 elements"},
      {R"(["s",1,5,"f",2,[["head",[],1,)" + art_test::pin("a") + "]]" + tail, "invalid type: sequence, expected a string"},
      {R"(["s",1,5,"f",2,[{"id":"head","mesh_nodes":[],"vertices":1,"model":)" + art_test::pin("a") + R"(,"x":1}])" + tail,
       "unknown field `x`, expected one of `id`, `slot`, `mesh_nodes`, `vertices`, `model`"},
      {R"({"schema":"s","extra":1})",
       "unknown field `extra`, expected one of `schema`, `actor`, `family`, `fit`, `joints`, `modules`, `tool`, "
       "`tool_clips`, `clips`, `ticks`, `contacts`, `bank`"},
      {R"(["s",1,5,"f",2,[],"t",[],[],{},[-1],)" + art_test::pin("c") + "]", "invalid value: integer `-1`, expected u32"},
  };
  art_test::expect_refused(cases, deserialize_jory_art, jory_art_from_value);
}

TEST(JoryArt, Check) {
  const auto good = *deserialize_jory_art(reference());
  struct Case {
    const char* name;
    void (*change)(jory_art::Art&);
    bool passes;
  };
  // Swapping head and body is caught by the id alone, since neither has a slot. The tick map with
  // only Other has the right size but no ToolWork, so the work length counts as 0 and is refused.
  const Case cases[] = {
      {"reference", [](jory_art::Art&) {}, true},
      {"schema", [](jory_art::Art& a) { a.schema = "velquor.v4.jory-art/2"; }, false},
      {"actor", [](jory_art::Art& a) { a.actor = 16; }, false},
      {"family", [](jory_art::Art& a) { a.family = 4; }, false},
      {"fit", [](jory_art::Art& a) { a.fit = "female_adult_thin"; }, false},
      {"joints", [](jory_art::Art& a) { a.joints = 55; }, false},
      {"ten modules", [](jory_art::Art& a) { a.modules.pop_back(); }, false},
      {"module order", [](jory_art::Art& a) { std::swap(a.modules[0], a.modules[1]); }, false},
      {"empty slot on a body part", [](jory_art::Art& a) { a.modules[2].slot = ""; }, false},
      {"missing slot", [](jory_art::Art& a) { a.modules[7].slot.reset(); }, false},
      {"no mesh nodes", [](jory_art::Art& a) { a.modules[3].mesh_nodes.clear(); }, false},
      {"vertices 0", [](jory_art::Art& a) { a.modules[3].vertices = 0; }, false},
      {"vertices 65537", [](jory_art::Art& a) { a.modules[3].vertices = 65537; }, false},
      {"a mesh node twice", [](jory_art::Art& a) { a.modules[4].mesh_nodes.push_back("n1"); }, false},
      {"a model digest twice", [](jory_art::Art& a) { a.modules[4].model.sha256 = a.modules[5].model.sha256; }, false},
      {"tool", [](jory_art::Art& a) { a.tool = "part_inner_linen"; }, false},
      {"tool clips", [](jory_art::Art& a) { a.tool_clips.push_back("ToolWork"); }, false},
      {"clips", [](jory_art::Art& a) { a.clips = {"Work"}; }, false},
      {"ticks 600", [](jory_art::Art& a) { a.ticks["ToolWork"] = 600; }, true},
      {"ticks 601", [](jory_art::Art& a) { a.ticks["ToolWork"] = 601; }, false},
      {"no tool-work ticks", [](jory_art::Art& a) { a.ticks = {{"Other", 48}}; }, false},
      {"two tick entries", [](jory_art::Art& a) { a.ticks["Other"] = 1; }, false},
      {"no contacts", [](jory_art::Art& a) { a.contacts.clear(); }, false},
      {"repeated contact", [](jory_art::Art& a) { a.contacts = {12, 12}; }, false},
      {"contact at the clip's end", [](jory_art::Art& a) { a.contacts.back() = 48; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy per case keeps one change from reaching the next.
    auto art = good;
    c.change(art);
    const auto result = check_jory_art(art, "male_adult_thin");
    EXPECT_EQ(result.has_value(), c.passes);
    if (!result) {
      EXPECT_EQ(result.error().text(), "jory art contract");
    }
  }
  // The section itself is valid here; the body fit asked for differs from its own.
  EXPECT_FALSE(check_jory_art(good, "female_adult_thin"));
}

}  // namespace
}  // namespace kq::content
