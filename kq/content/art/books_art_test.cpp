/*
 * Tests reading, writing and checking of the books art section. Small helpers glue JSON text
 * together for the codec tests, where each refused form names the error text expected. The check
 * test starts instead from a section built out of the content pack, because check_books_art
 * compares digests and sizes with released files. Each of its cases copies that section, changes
 * the copy and expects either ok or the text of one error group.
 */
#include "kq/content/art/books_art.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "kq/content/art/art_test_support.h"
#include "tools/content-pack/art_pack.h"

namespace kq::content {
namespace {

using art_test::pin;

// The strings other than name are pasted in as raw JSON, so the caller decides the spelling, such
// as 4.0 with its point. hold_last_pose is written as the opposite of loop, the pairing
// check_books_art demands.
std::string clip(const std::string& name, int index, const std::string& seconds, bool loop,
                 const std::string& items, const std::string& frames) {
  return R"({"name":")" + name + R"(","index":)" + std::to_string(index) + R"(,"seconds":)" + seconds +
         R"(,"fps":24,"loop":)" + (loop ? "true" : "false") + R"(,"hold_last_pose":)" + (loop ? "false" : "true") +
         R"(,"items":)" + items + R"(,"item_drawn_frames":)" + frames + "}";
}

// Only the primitive varies; both halves get the same corners. The page is 100 mm wide and 150 mm
// high with its hinge at x = 0, and it covers u from 0 to 0.5, with v going from 0 at the top to 1
// at the bottom. The order of the corners is also their order in the array form.
std::string half(int primitive) {
  return R"({"primitive":)" + std::to_string(primitive) +
         R"(,"corners_mm":{"top_outer":[-100.0,75.0,0.0],"bottom_outer":[-100.0,-75.0,0.0],)"
         R"("bottom_hinge":[0.0,-75.0,0.0],"top_hinge":[0.0,75.0,0.5]},)"
         R"("corner_uv":{"top_outer":[0.0,0.0],"bottom_outer":[0.0,1.0],"bottom_hinge":[0.5,1.0],"top_hinge":[0.5,0.0]}})";
}

std::string hold(const std::string& joint) {
  return R"({"joint":")" + joint + R"(","translation_m":[0.0,0.1,0.0],"rotation_xyzw":[0.0,0.0,0.0,1.0]})";
}

// Serves the round trip only and would not pass check_books_art: the letter's nodes are sorted and
// lack letter.ground, the female fit has two holds and the male none. BookWrite ends at
// 4294967295, the largest 32-bit unsigned value, where the check wants 72.
std::string reference() {
  const std::string book = R"(["book.left","book.right"])";
  return R"({"schema":"velquor.v4.books-art/1","clips":[)" + clip("BookOpen", 103, "1.5", false, book, "[12,36]") +
         "," + clip("BookRead", 104, "4.0", true, book, "[0,96]") + "," +
         clip("BookClose", 105, "1.5", false, book, "[0,24]") + "," +
         clip("BookWrite", 106, "3.0", true, R"(["quill"])", "[0,4294967295]") + R"(],"items":{"book":)" +
         pin("book.glb") + R"(,"letter":)" + pin("letter.glb") + R"(,"quill":)" + pin("quill.glb") +
         R"(},"nodes":{"book":["book.left","book.right"],"letter":["letter.closed","letter.open.left","letter.open.right"],)"
         R"("quill":["quill"]},"joints":{"book.left":"hand.L","book.right":"hand.R","letter.closed":"hand.R",)"
         R"("letter.open.left":"hand.L","letter.open.right":"hand.R","quill":"hand.R"},)"
         R"("ink":{"item":"letter","nodes":["letter.open.left","letter.open.right"],"material":"painted.letter.ink",)"
         R"("texcoord":0,"uv_rect":[0.0,0.0,1.0,1.0],"texels":[256,192],"halves":{"letter.open.left":)" + half(0) +
         R"(,"letter.open.right":)" + half(1) + R"(}},"fits":{"female_adult_thin":{"bank":)" + pin("f.bank") +
         R"(,"holds":{"book.left":)" + hold("hand.L") + R"(,"quill":)" + hold("hand.R") +
         R"(}},"male_adult_thin":{"bank":)" + pin("m.bank") + R"(,"holds":{}}}})";
}

TEST(BooksArt, ReferenceRoundTrip) {
  art_test::expect_round_trip<books_art::Art>(reference(), read_books_art, books_art_from_value,
                                              serialize_books_art, books_art_to_value);
  // A clip and the corners as arrays; `seconds` as an integer is the float 4.0.
  const auto art = read_books_art(
      R"(["s",[["BookRead",104,4,24,true,false,[],[0,96]]],{},{},{},)"
      R"(["letter",[],"m",0,[0,0,1,1],[256,192],{"h":[3,[[1,2,3],[4,5,6],[7,8,9],[10,11,12]],)"
      R"({"top_hinge":[0.25,0],"bottom_hinge":[0.5,1],"bottom_outer":[1,1],"top_outer":[1,0]}]}],{}])");
  ASSERT_TRUE(art) << art.error().text();
  // A clip read from an array is written back as an object with named keys, and the integer 4
  // comes back as 4.0 because seconds is a floating-point field.
  EXPECT_EQ(json::write_canonical(art->clips[0]),
            R"({"name":"BookRead","index":104,"seconds":4.0,"fps":24,"loop":true,"hold_last_pose":false,)"
            R"("items":[],"item_drawn_frames":[0,96]})");
  // This half mixes the forms. Its mm corners are an array with bottom_hinge third, so the third
  // number there is 9. Its uv corners are an object with the keys in another order, where the name
  // alone decides.
  const auto& h = art->ink.halves.at("h");
  EXPECT_EQ(h.corners_mm.bottom_hinge[2], 9.0);
  EXPECT_EQ(h.corner_uv.top_hinge[0], 0.25);
}

TEST(BooksArt, RefusedForms) {
  // A complete ink without halves, so in the clip cases the clip is the only thing to refuse.
  const std::string ink = R"(["letter",[],"m",0,[0,0,1,1],[256,192],{}])";
  // Puts one clip into a section in array form, whose order is that of the field list: schema,
  // clips, items, nodes, joints, ink, fits.
  const auto with_clip = [&](const std::string& c) { return R"(["s",[)" + c + "],{},{},{}," + ink + ",{}]"; };
  const auto with_half = [&](const std::string& h) {
    return R"(["s",[],{},{},{},["letter",[],"m",0,[0,0,1,1],[256,192],{"h":)" + h + "}],{}]";
  };
  const std::string corners_mm = "[[0,0,0],[0,0,0],[0,0,0],[0,0,0]]";
  // Too few elements are refused by length and one too many as trailing characters: a clip has
  // eight, so seven and nine give different texts. 256 is one past the largest u8, and 24.0 is
  // refused because fps takes an integer.
  const art_test::Refused cases[] = {
      {R"(["s",[],{},{},{},null,{}])", "invalid type: null, expected struct Ink"},
      {with_clip(R"(["c",256,1,24,false,true,[],[0,1]])"), "invalid value: integer `256`, expected u8"},
      {with_clip(R"(["c",1,1,24,1,true,[],[0,1]])"), "invalid type: integer `1`, expected a boolean"},
      {with_clip(R"(["c",1,1,24.0,false,true,[],[0,1]])"), "invalid type: floating point `24.0`, expected u32"},
      {with_clip(R"(["c",1,1,24,false,true,[],[0]])"), "invalid length 1, expected an array of length 2"},
      {with_clip(R"(["c",1,1,24,false,true,[],[0,1,2]])"), "trailing characters"},
      {with_clip(R"(["c",1,1,24,false,true,[]])"), "invalid length 7, expected struct Clip with 8 elements"},
      {with_clip(R"(["c",1,1,24,false,true,[],[0,1],9])"), "trailing characters"},
      {with_clip(R"({"name":"c","index":1,"seconds":1,"loop":false,"hold_last_pose":true,"items":[],"item_drawn_frames":[0,1]})"),
       "missing field `fps`"},
      {R"(["s",[],{},{},{},["letter",[],"m",0,[0,0,1],[256,192],{}],{}])", "invalid length 3, expected an array of length 4"},
      {R"(["s",[],{},{},{},["letter",[],"m",0,[0,0,1,1],[256,192]],{}])",
       "invalid length 6, expected struct Ink with 7 elements"},
      {with_half("[0," + corners_mm + ",[[0,0],[0,0],[0,0],[0,0,0]]]"), "trailing characters"},
      {with_half("[0,[[0,0,0],[0,0,0],[0,0,0],[0,0]],[[0,0],[0,0],[0,0],[0,0]]]"),
       "invalid length 2, expected an array of length 3"},
      {with_half("[0," + corners_mm + ",[[0,0],[0,0],[0,0]]]"), "invalid length 3, expected struct Corners with 4 elements"},
      {with_half("[0," + corners_mm + "]"), "invalid length 2, expected struct InkHalf with 3 elements"},
      {R"(["s",[],{},{},{},)" + ink + R"(,{"m":[)" + pin("b") + "]}])", "invalid length 1, expected struct Fit with 2 elements"},
      {R"(["s",[],{},{},{},)" + ink + "])", "invalid length 6, expected struct Art with 7 elements"},
  };
  art_test::expect_refused(cases, read_books_art, books_art_from_value);
}

// Built once: the section pins files of several megabytes.
const books_art::Art& reference_section() {
  // The pack is needed only while the text is made and goes away with the lambda. The section is
  // shared by later calls, so a test must copy it before changing it.
  static const books_art::Art art = [] {
    content_pack::Pack pack;
    return *read_books_art(content_pack::reference_books_art(pack));
  }();
  return art;
}

TEST(BooksArt, Check) {
  using books_art::Art;
  struct Case {
    const char* name;
    // A std::function, because hold and left_half below return lambdas that capture.
    std::function<void(Art&)> change;
    const char* result;
  };
  // Makes a change to one hold of the male fit, and hides the text helper of the same name. The
  // node must exist, as at throws otherwise.
  const auto hold = [](const char* node, std::function<void(art::Hand&)> edit) {
    return [node, edit](Art& a) { edit(a.fits.at("male_adult_thin").holds.at(node)); };
  };
  const auto left_half = [](std::function<void(art::InkHalf&)> edit) {
    return [edit](Art& a) { edit(a.ink.halves.at("letter.open.left")); };
  };
  const char* const kContract = "books art contract";
  const char* const kItems = "books art items";
  const char* const kFits = "books art fits";
  const char* const kInk = "books art ink";
  // Limits are tried from both sides. A clip 1e-10 s too long is 2.4e-9 frames off and refused;
  // 1e-11 s is 2.4e-10 frames off and within the slack. Rotations of 1.0005 and 0.9995 square to
  // 1.00100025 and 0.99900025, just over and just under 0.001 away from 1.
  const Case cases[] = {
      {"reference", [](Art&) {}, "ok"},
      {"schema", [](Art& a) { a.schema = "velquor.v4.books-art/2"; }, kContract},
      {"three clips", [](Art& a) { a.clips.pop_back(); }, kContract},
      {"clips in another order", [](Art& a) { std::swap(a.clips[0], a.clips[2]); }, kContract},
      {"no fit of the scene's body, items wrong as well",
       [](Art& a) {
         // Two groups break here. The absent fit is found first, so the empty items go unreported.
         a.fits.erase("male_adult_thin");
         a.items.clear();
       },
       kContract},
      {"reading clip holds its last pose", [](Art& a) { a.clips[1].hold_last_pose = true; }, kContract},
      {"opening clip loops",
       [](Art& a) {
         // Both flags turn together, so the clip agrees with itself and differs only from its row.
         a.clips[0].loop = true;
         a.clips[0].hold_last_pose = false;
       },
       kContract},
      {"1.5 s plus 1e-10", [](Art& a) { a.clips[0].seconds = 1.5 + 1e-10; }, kContract},
      {"1.5 s plus 1e-11", [](Art& a) { a.clips[0].seconds = 1.5 + 1e-11; }, "ok"},
      {"25 fps", [](Art& a) { a.clips[3].fps = 25; }, kContract},
      {"index", [](Art& a) { a.clips[3].index = 107; }, kContract},
      {"items swapped", [](Art& a) { std::swap(a.clips[2].items[0], a.clips[2].items[1]); }, kContract},
      {"drawn frames", [](Art& a) { a.clips[2].item_drawn_frames = {0, 36}; }, kContract},
      {"NaN seconds", [](Art& a) { a.clips[1].seconds = NAN; }, kContract},
      {"an item pin at any path", [](Art& a) { a.items.at("quill").path = "elsewhere/q.bin"; }, "ok"},
      {"an item pin a byte long", [](Art& a) { a.items.at("book").bytes += 1; }, kItems},
      {"an item pin of another item's digest",
       [](Art& a) { a.items.at("letter").sha256 = a.items.at("book").sha256; }, kItems},
      {"a fourth item", [](Art& a) { a.items["ink"] = a.items.at("book"); }, kItems},
      {"letter nodes sorted",
       [](Art& a) {
         // The same four names, refused because vectors compare by position.
         a.nodes.at("letter") = {"letter.closed", "letter.ground", "letter.open.left", "letter.open.right"};
       },
       kItems},
      {"a seventh joint", [](Art& a) { a.joints["letter.ground"] = "hand.R"; }, kItems},
      {"quill in the left hand", [](Art& a) { a.joints.at("quill") = "hand.L"; }, kItems},
      {"a third body model", [](Art& a) { a.fits["other"] = a.fits.at("male_adult_thin"); }, kFits},
      {"female bank of the male's digest",
       [](Art& a) { a.fits.at("female_adult_thin").bank.sha256 = a.fits.at("male_adult_thin").bank.sha256; },
       kFits},
      {"a seventh hold",
       [](Art& a) { a.fits.at("male_adult_thin").holds["letter.ground"] = a.fits.at("male_adult_thin").holds.at("quill"); },
       kFits},
      {"quill held in the left hand", hold("quill", [](art::Hand& h) { h.joint = "hand.L"; }), kFits},
      {"translation at the bounds",
       hold("book.left", [](art::Hand& h) { h.translation_m = {0.5, -0.5, 0.5}; }), "ok"},
      {"translation past 0.5",
       hold("book.left", [](art::Hand& h) { h.translation_m[0] = 0.5000001; }), kFits},
      {"rotation 1.0005", hold("quill", [](art::Hand& h) { h.rotation_xyzw = {0, 0, 0, 1.0005}; }), kFits},
      {"rotation 0.9995", hold("quill", [](art::Hand& h) { h.rotation_xyzw = {0, 0, 0, 0.9995}; }), "ok"},
      {"NaN translation", hold("quill", [](art::Hand& h) { h.translation_m[1] = NAN; }), kFits},
      {"ink item", [](Art& a) { a.ink.item = "book"; }, kInk},
      {"ink nodes swapped", [](Art& a) { std::swap(a.ink.nodes[0], a.ink.nodes[1]); }, kInk},
      {"ink material", [](Art& a) { a.ink.material = "painted.letter"; }, kInk},
      {"texels swapped", [](Art& a) { a.ink.texels = {192, 256}; }, kInk},
      {"uv rect short of 1", [](Art& a) { a.ink.uv_rect[3] = 0.9999999; }, kInk},
      {"texcoord 1", [](Art& a) { a.ink.texcoord = 1; }, kInk},
      {"a third half",
       [](Art& a) { a.ink.halves["letter.closed"] = a.ink.halves.at("letter.open.left"); }, kInk},
      {"halves of the closed letter and the left page",
       [](Art& a) {
         // The count stays at two, so the lookup of letter.open.right refuses this one, not the
         // size test.
         a.ink.halves["letter.closed"] = a.ink.halves.at("letter.open.right");
         a.ink.halves.erase("letter.open.right");
       },
       kInk},
      {"texture corners at 0, 1 and -0", left_half([](art::InkHalf& h) {
         // Negative zero compares equal to 0, so it meets the lower bound.
         h.corner_uv.top_outer = {-0.0, 1.0};
         h.corner_uv.top_hinge = {0.0, 0.0};
       }), "ok"},
      {"texture corner past 1", left_half([](art::InkHalf& h) { h.corner_uv.bottom_hinge[1] = 1.0000001; }), kInk},
      {"corners at 500", left_half([](art::InkHalf& h) { h.corners_mm.top_outer = {500, -500, 0}; }), "ok"},
      {"corner past 500", left_half([](art::InkHalf& h) { h.corners_mm.bottom_outer[2] = 500.001; }), kInk},
      {"infinite corner", left_half([](art::InkHalf& h) { h.corners_mm.top_hinge[0] = -INFINITY; }), kInk},
      {"any primitive", left_half([](art::InkHalf& h) { h.primitive = 4000000000U; }), "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy keeps one case's change from reaching the next.
    Art art = reference_section();
    c.change(art);
    const auto checked = check_books_art(art, "male_adult_thin");
    // Success becomes the text ok, so one comparison covers both outcomes and a refusal from the
    // wrong group fails too.
    EXPECT_EQ(checked ? "ok" : checked.error().text(), c.result);
  }
}

}  // namespace
}  // namespace kq::content
