/*
 * Tests the tabletop section's forms and its check. The form tests build JSON text from pins and
 * send it through the text reader, the value reader and the writers. The check tests start from a
 * complete scene, built once and then copied, and change one thing in each copy to see which error
 * comes out. The last test supplies a tables document that fails to load, which also shows where
 * in the order of checks that document is needed.
 */
#include "kq/content/art/tabletop_art.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

#include "kq/content/art/art_test_support.h"
#include "kq/content/chain/embedded_documents.h"
#include "kq/content/manifest/content_manifest.h"
#include "tools/content-pack/art_pack.h"

namespace kq::content {
namespace {

using art_test::pin;

// Keys stand in the order in which the section is written, since the tests compare written output
// with this text character by character. Without dominoes the key is left out altogether, not
// written as null.
std::string reference(bool dominoes) {
  return R"({"schema":"velquor.v4.tabletop-art/1","chess":)" + pin("chess.glb", 2816376) +
         (dominoes ? R"(,"dominoes":)" + pin("dominoes.glb", 2442260) : std::string()) +
         R"(,"reach":{"female_adult_thin":)" + pin("reach_f.bank", 849912) + R"(,"male_adult_thin":)" +
         pin("reach_m.bank", 850576) + "}}";
}

// Covers both directions: the reference text must survive reading and writing, and looser
// spellings of the same section must come out in the one written form.
TEST(TabletopArt, ReferenceRoundTrip) {
  for (bool dominoes : {true, false}) {
    SCOPED_TRACE(dominoes);
    art_test::expect_round_trip<tabletop_art::Art>(reference(dominoes), read_tabletop_art,
                                                   tabletop_art_from_value, serialize_tabletop_art,
                                                   tabletop_art_to_value);
  }
  // Dominoes given as null, or as null in the array form, is no dominoes; a repeated reach key
  // keeps the pin given second.
  const std::string forms[] = {
      R"({"schema":"velquor.v4.tabletop-art/1","dominoes":null,"chess":)" + pin("chess.glb", 2816376) +
          R"(,"reach":{"male_adult_thin":)" + pin("x") + R"(,"female_adult_thin":)" + pin("reach_f.bank", 849912) +
          R"(,"male_adult_thin":)" + pin("reach_m.bank", 850576) + "}}",
      R"(["velquor.v4.tabletop-art/1",)" + pin("chess.glb", 2816376) + R"(,null,{"female_adult_thin":)" +
          pin("reach_f.bank", 849912) + R"(,"male_adult_thin":)" + pin("reach_m.bank", 850576) + "}]",
  };
  // The inputs differ from the reference in key order, in the null or in being an array, yet each
  // is written as the text without dominoes. In the first, the pin of \"x\" given for
  // male_adult_thin must be gone from the output, replaced by the later reach_m.bank pin.
  for (const auto& text : forms) {
    const auto art = read_tabletop_art(text);
    ASSERT_TRUE(art) << art.error().text();
    EXPECT_FALSE(art->dominoes);
    std::string out;
    serialize_tabletop_art(out, *art);
    EXPECT_EQ(out, reference(false));
  }
}

// The array form needs all four elements, so a null dominoes still has to be followed by the
// reach: three elements fail on length. Null stands for absence only in the optional field, and a
// null chess is refused as a wrong type.
TEST(TabletopArt, RefusedForms) {
  const art_test::Refused cases[] = {
      {R"(["s",)" + pin("c") + ",null]", "invalid length 3, expected struct Art with 4 elements"},
      {R"(["s",)" + pin("c") + ",null,[]]", "invalid type: sequence, expected a map"},
      {R"({"schema":"s","chess":)" + pin("c") + R"(,"reach":{},"bare":1})",
       "unknown field `bare`, expected one of `schema`, `chess`, `dominoes`, `reach`"},
      {R"({"schema":"s","reach":{}})", "missing field `chess`"},
      {R"({"schema":"s","chess":)" + pin("c") + "}", "missing field `reach`"},
      {R"(["s",null,null,{}])", "invalid type: null, expected struct FilePin"},
  };
  art_test::expect_refused(cases, read_tabletop_art, tabletop_art_from_value);
}

// A manifest with the reference tabletop and rest sections, the bare table among its assets
// and one placement of it per inn table, behind an unrelated placement without an id.
Manifest build_reference_scene() {
  namespace pack = content_pack;
  // Handed to each of the art helpers below, so that the assets, the rest section and the tabletop
  // section are made with one pack.
  pack::Pack files;
  pack::ManifestParts parts;
  parts.assets = "{" + pack::reference_scene_art_assets(files) + "}";
  parts.placements = R"([{"asset":"tabletop.bare_table","position":[0,0,0],"yaw":0,"scale":[1,1,1]},)" +
                     pack::reference_table_placements() + "]";
  parts.extra = ",\"rest\":" + pack::reference_rest_art(files) +
                ",\"tabletop\":" + pack::reference_tabletop_art(files);
  // The manifest is read from the last file of the finished pack. That pack is a temporary, but it
  // lives to the end of this statement, so its bytes outlast the call that reads them.
  const auto manifest = read_content_manifest(pack::pack_with(pack::smallest_physical(), parts).files.back().bytes);
  EXPECT_TRUE(manifest) << manifest.error().text();
  return *manifest;
}

// Built once: the sections pin files of several megabytes.
const Manifest& reference_scene() {
  // Initialised on the first call and shared from then on. It is handed out as const, so a test
  // that wants to change the scene has to copy it first.
  static const Manifest manifest = build_reference_scene();
  return manifest;
}

// Each case makes one change to a valid scene and names the first error expected. The unchanged
// scene and the one without dominoes are the cases that pass.
TEST(TabletopArt, Check) {
  struct Case {
    const char* name;
    std::function<void(Manifest&)> change;
    const char* result;
  };
  // Turns an edit of the tabletop section into a change of the whole manifest, so cases on either
  // can share one table. The edit is captured by value because the returned function outlives this
  // call's parameter.
  const auto art = [](std::function<void(tabletop_art::Art&)> edit) {
    return [edit](Manifest& m) { edit(*m.tabletop); };
  };
  // Placement 0 is the one without an id, so the inn tables begin at index 1; cases that spoil a
  // table use index 1, index 2 or the last entry. Byte counts are moved by one, for example
  // dominoes from 2442260 to 2442259, to show that sizes must match exactly.
  const Case cases[] = {
      {"reference", [](Manifest&) {}, "ok"},
      {"without dominoes", art([](tabletop_art::Art& a) { a.dominoes.reset(); }), "ok"},
      {"schema", art([](tabletop_art::Art& a) { a.schema = "velquor.v4.tabletop-art/2"; }), "tabletop art contract"},
      {"dominoes a byte short", art([](tabletop_art::Art& a) { a.dominoes->bytes -= 1; }), "tabletop art contract"},
      {"chess digest in upper case",
       art([](tabletop_art::Art& a) {
         // Digests are compared character by character, so the same digest in capitals is refused.
         // The cast to unsigned char is needed because std::toupper is undefined for negative
         // values other than EOF.
         for (char& c : a.chess.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
       }),
       "tabletop art contract"},
      {"chess digest of the dominoes", art([](tabletop_art::Art& a) { a.chess.sha256 = a.dominoes->sha256; }),
       "tabletop art contract"},
      {"a third reach bank",
       art([](tabletop_art::Art& a) { a.reach["other"] = a.reach.at("male_adult_thin"); }), "tabletop art contract"},
      {"no reach bank of the scene's body",
       art([](tabletop_art::Art& a) {
         // Moving the bank to another key keeps the count at two, so the size rule passes and the
         // missing fit is what refuses it. That happens before the banks are compared by name,
         // hence the contract error and not the reach bank one.
         a.reach["other"] = a.reach.at("male_adult_thin");
         a.reach.erase("male_adult_thin");
       }),
       "tabletop art contract"},
      {"no rest section", [](Manifest& m) { m.rest.reset(); }, "tabletop art contract"},
      {"female reach bank a byte long",
       art([](tabletop_art::Art& a) { a.reach.at("female_adult_thin").bytes += 1; }), "tabletop reach bank"},
      {"reach banks swapped",
       art([](tabletop_art::Art& a) { std::swap(a.reach.at("female_adult_thin"), a.reach.at("male_adult_thin")); }),
       "tabletop reach bank"},
      {"no bare table asset", [](Manifest& m) { m.assets.erase("tabletop.bare_table"); }, "tabletop bare table asset"},
      {"bare table of another digest",
       [](Manifest& m) { m.assets.at("tabletop.bare_table").sha256 = std::string(64, '0'); },
       "tabletop bare table asset"},
      {"a table placed twice",
       [](Manifest& m) { m.placements.push_back(m.placements[1]); }, "tabletop bare table placement"},
      {"a table placing another model",
       [](Manifest& m) { m.placements[2].asset = "furlong:crop_plot"; }, "tabletop bare table placement"},
      {"a table not placed", [](Manifest& m) { m.placements.pop_back(); }, "tabletop bare table placement"},
      {"a placement without its id", [](Manifest& m) { m.placements[1].id.reset(); }, "tabletop bare table placement"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy per case, so that no change reaches the next case or the shared scene.
    Manifest manifest = reference_scene();
    c.change(manifest);
    const auto checked = check_tabletop_art(*manifest.tabletop, manifest);
    EXPECT_EQ(checked ? "ok" : checked.error().text(), c.result);
  }
}

// An empty array is not a loadable tables document. The expected text is taken from the document
// itself, so this test holds whatever the loader's wording is, as long as the check passes it on
// unaltered.
TEST(TabletopArt, CheckPassesOnTheTablesDocumentsLoadError) {
  EmbeddedDocuments documents({.calendar = {}, .tables = "[]"});
  const std::string load_error = documents.tables().error().text();
  Manifest manifest = reference_scene();
  const auto checked = check_tabletop_art(*manifest.tabletop, manifest, documents);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().text(), load_error);
  // Now both the assets and the tables document are at fault. The asset error must win, because
  // the check looks at the assets before it asks for the tables.
  manifest.assets.clear();
  const auto first = check_tabletop_art(*manifest.tabletop, manifest, documents);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().text(), "tabletop bare table asset");
}

}  // namespace
}  // namespace kq::content
