#include "kq/content/art/books_art.h"

#include <gtest/gtest.h>

#include "kq/content/art/art_test_support.h"

namespace kq::content {
namespace {

using art_test::pin;

std::string clip(const std::string& name, int index, const std::string& seconds, bool loop,
                 const std::string& items, const std::string& frames) {
  return R"({"name":")" + name + R"(","index":)" + std::to_string(index) + R"(,"seconds":)" + seconds +
         R"(,"fps":24,"loop":)" + (loop ? "true" : "false") + R"(,"hold_last_pose":)" + (loop ? "false" : "true") +
         R"(,"items":)" + items + R"(,"item_drawn_frames":)" + frames + "}";
}

std::string half(int primitive) {
  return R"({"primitive":)" + std::to_string(primitive) +
         R"(,"corners_mm":{"top_outer":[-100.0,75.0,0.0],"bottom_outer":[-100.0,-75.0,0.0],)"
         R"("bottom_hinge":[0.0,-75.0,0.0],"top_hinge":[0.0,75.0,0.5]},)"
         R"("corner_uv":{"top_outer":[0.0,0.0],"bottom_outer":[0.0,1.0],"bottom_hinge":[0.5,1.0],"top_hinge":[0.5,0.0]}})";
}

std::string hold(const std::string& joint) {
  return R"({"joint":")" + joint + R"(","translation_m":[0.0,0.1,0.0],"rotation_xyzw":[0.0,0.0,0.0,1.0]})";
}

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
  EXPECT_EQ(json::write_canonical(art->clips[0]),
            R"({"name":"BookRead","index":104,"seconds":4.0,"fps":24,"loop":true,"hold_last_pose":false,)"
            R"("items":[],"item_drawn_frames":[0,96]})");
  const auto& h = art->ink.halves.at("h");
  EXPECT_EQ(h.corners_mm.bottom_hinge[2], 9.0);
  EXPECT_EQ(h.corner_uv.top_hinge[0], 0.25);
}

TEST(BooksArt, RefusedForms) {
  const std::string ink = R"(["letter",[],"m",0,[0,0,1,1],[256,192],{}])";
  const auto with_clip = [&](const std::string& c) { return R"(["s",[)" + c + "],{},{},{}," + ink + ",{}]"; };
  const auto with_half = [&](const std::string& h) {
    return R"(["s",[],{},{},{},["letter",[],"m",0,[0,0,1,1],[256,192],{"h":)" + h + "}],{}]";
  };
  const std::string corners_mm = "[[0,0,0],[0,0,0],[0,0,0],[0,0,0]]";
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

}  // namespace
}  // namespace kq::content
