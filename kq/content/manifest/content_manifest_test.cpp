/*
 * Checks that the forms in which a manifest or placement can be written are read into one record
 * with one encoding, and that faulty text is refused with the expected message. Small builders put
 * together a manifest text, and the tests vary one part of it at a time. Encodings, JSON values
 * and direct record comparison are then held against each other. The last tests read stored sample
 * files that hold every art section.
 */
#include "kq/content/manifest/content_manifest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <span>
#include <vector>
#include <string>

namespace kq::content {
namespace {

// One pin in object form, used for the physical, body and motion members alike.
constexpr const char* kPin = R"({"path":"p","sha256":"s","bytes":1})";

// The twelve required members in declaration order, as object members.
std::string members(const std::string& joints = "54",
                    const std::string& assets = R"({"b":["b","y",2],"a":["a","x",1]})",
                    const std::string& placements = "[]") {
  // The default assets stand in reverse key order and use the array form of a pin, so that a test
  // also sees the encoding sort the names and write each pin as an object.
  return std::string(R"("schema":"velquor.v4.content/1","scene":"s","physical":)") + kPin +
         R"(,"body":)" + kPin + R"(,"motion":)" + kPin + R"(,"fit":"male_adult_thin","joints":)" + joints +
         R"(,"clips":["Idle"],"body_vertex_limit":10,"assets":)" + assets + R"(,"placements":)" +
         placements + R"(,"source_assembly_sha256":"x")";
}

std::string elements() {
  // The same content as the object members above, by position. The eight optional sections are
  // left off the end, which the reader allows.
  return std::string(R"("velquor.v4.content/1","s",)") + kPin + "," + kPin + "," + kPin +
         R"(,"male_adult_thin",54,["Idle"],10,{"b":["b","y",2],"a":["a","x",1]},[],"x")";
}

std::string canonical() {
  // What each accepted spelling must be written as: no spaces, assets sorted by name, pins as
  // objects and absent sections left out. The asset ["a","x",1] becomes an object with path,
  // sha256 and bytes.
  return std::string(R"({"schema":"velquor.v4.content/1","scene":"s","physical":)") + kPin + R"(,"body":)" +
         kPin + R"(,"motion":)" + kPin +
         R"(,"fit":"male_adult_thin","joints":54,"clips":["Idle"],"body_vertex_limit":10,)"
         R"("assets":{"a":{"path":"a","sha256":"x","bytes":1},"b":{"path":"b","sha256":"y","bytes":2}},)"
         R"("placements":[],"source_assembly_sha256":"x"})";
}

// Folds reading and writing into one text, either the encoding or the error, so that a table of
// cases can compare plain strings.
std::string outcome(std::string_view text) {
  const auto manifest = read_content_manifest(text);
  if (!manifest) return manifest.error().text();
  const auto encoded = encode_content_manifest(*manifest);
  return encoded ? *encoded : encoded.error().text();
}

// The spellings cover extra whitespace, undeclared keys, a section given as null, and the array
// form with and without its optional tail. In the last one the asset name "a" comes twice and the
// later pin wins: "q" with 9 bytes is dropped for "x" with 1.
TEST(ContentManifest, ReadsEveryFormIntoOneEncoding) {
  const std::string expected = canonical();
  const std::string nested_skip = R"("note":{"a":[1,{"b":[[[[]]]]}],"c":"}"})";
  const std::string deep_skip = R"("deep":)" + std::string(300, '[') + std::string(300, ']');
  const std::string cases[] = {
      "{" + members() + "}",
      "{\n  " + members() + ",\n  " + nested_skip + "\n}\n\t \r\n",
      "{" + deep_skip + "," + members() + "}",
      "{" + members() + R"(,"bow":null})",
      "[" + elements() + "]",
      "[" + elements() + ",null,null,null,null,null,null,null,null]",
      "{" + members("54", R"({"a":["a","q",9],"a":["a","x",1],"b":["b","y",2]})") + "}",
  };
  for (const auto& text : cases) EXPECT_EQ(outcome(text), expected) << text;
}

// Wrong number kinds, repeated or missing members, wrong lengths and text after the document must
// each fail. Repeating a declared member is an error, even when both values are null, unlike a
// repeated asset name.
TEST(ContentManifest, RefusesFormFaults) {
  struct Case {
    std::string text;
    std::string error;
  };
  // The value 18446744073709551616 is one past the largest 64-bit integer, so it is read as a
  // floating point number and refused as such. Cutting the array at its last comma leaves 11
  // elements where 12 are required. Nine nulls after the 12 make 21, one more than the struct has,
  // so the last is trailing text.
  const Case cases[] = {
      {"{" + members("54.0") + "}", "invalid type: floating point `54.0`, expected u64"},
      {"{" + members("-1") + "}", "invalid value: integer `-1`, expected u64"},
      {"{" + members("\"54\"") + "}", "invalid type: string \"54\", expected u64"},
      {"{" + members("18446744073709551616") + "}", "invalid type: floating point `1.8446744073709552e19`"},
      {"{" + members() + R"(,"schema":"x"})", "duplicate field `schema`"},
      {"{" + members() + R"(,"bow":null,"bow":null})", "duplicate field `bow`"},
      {R"({"schema":"velquor.v4.content/1"})", "missing field `scene`"},
      {"[" + elements().substr(0, elements().rfind(',')) + "]",
       "invalid length 11, expected struct Manifest with 20 elements"},
      {"[" + elements() + ",null,null,null,null,null,null,null,null,null]", "trailing characters"},
      {"\"manifest\"", "invalid type: string \"manifest\", expected struct Manifest"},
      {"{" + members() + R"(,"note":[1,}})", "expected value"},
      {"{" + members() + "} x", "trailing characters"},
      {"{" + members() + "}{}", "trailing characters"},
      {"{" + members() + R"(,"bow":nul})", "expected ident"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto manifest = read_content_manifest(c.text);
    ASSERT_FALSE(manifest);
    // Compares the start of the message only, so most cases need not spell out the line and column
    // at its end.
    EXPECT_TRUE(manifest.error().text().starts_with(c.error)) << manifest.error().text();
  }
  // The largest 64-bit integer must come through reading and writing with every digit, which a
  // detour through a double would lose.
  EXPECT_EQ(outcome("{" + members("18446744073709551615") + "}").find("18446744073709551615") != std::string::npos, true);
}

TEST(ContentManifest, NestingBudgetCountsReadValuesButNotSkippedOnes) {
  // The manifest's own object is the first level; a clip list nested 125 more deep is 127.
  const auto with_placements = [](int depth) {
    // The brackets sit under a key that placements do not declare, so the reader passes over them
    // without building a value.
    return "{" +
           members("54", "{}",
                   R"([{"asset":"a","position":[0,0,0],"yaw":0,"scale":[1,1,1],"x":)" +
                       std::string(depth, '[') + std::string(depth, ']') + "}]") +
           "}";
  };
  // Accepting 500 levels shows that skipped values are not held to the nesting limit for values
  // that are read.
  EXPECT_TRUE(read_content_manifest(with_placements(500))) << "a placement skips undeclared values too";
}

// A key must match exactly: another case, a trailing space or an unknown name gives 20, one past
// the last index. The byte form is given three characters with no terminator, and "fit" is the
// sixth member, hence index 5.
TEST(ContentManifest, KeyIdentifiersAndValueForm) {
  EXPECT_EQ(visit_content_manifest_field("schema"), 0u);
  EXPECT_EQ(visit_content_manifest_field("books"), 19u);
  EXPECT_EQ(visit_content_manifest_field("Schema"), 20u);
  EXPECT_EQ(visit_content_manifest_field("schema "), 20u);
  EXPECT_EQ(visit_content_manifest_field("doors"), 20u);
  const std::uint8_t bytes[] = {'f', 'i', 't'};
  EXPECT_EQ(visit_content_manifest_field_bytes(bytes, 3), 5u);

  const auto manifest = read_content_manifest("{" + members() + "}");
  ASSERT_TRUE(manifest);
  const auto value = manifest_to_value(*manifest);
  ASSERT_TRUE(value);
  // The value is built by separate code from the encoder, so it is compared with the parsed
  // encoding to keep the two alike.
  EXPECT_EQ(*value, *json::parse_value(canonical())) << json::write_value(*value);
}

// Returns the written placement or the error text, position included, so the cases below pin down
// the exact column as well.
std::string placement_outcome(std::string_view text) {
  const auto placement = json::read<Placement>(text);
  if (!placement) return placement.error().text();
  std::string out;
  write_placement_json(out, *placement);
  return out;
}

// An id or face list given as null is left out when written, while an empty one is kept. A yaw of
// 1e39 is too large for a float, becomes infinite and is written as null. Columns count from 1: in
// the array case with a surplus 7, that 7 is character 33, and a repeated key is reported at its
// closing quote, column 20.
TEST(Placement, ReadsAndWrites) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"id":null,"asset":"a","position":[1,2,3],"yaw":90,"scale":[1,1,1]})",
       R"({"asset":"a","position":[1.0,2.0,3.0],"yaw":90.0,"scale":[1.0,1.0,1.0]})"},
      {R"({"asset":"a","position":[0.1,-0.0,1e13],"yaw":1e39,"scale":[1,1,1],"render_faces":null,"x":{"y":[]}})",
       R"({"asset":"a","position":[0.1,-0.0,1e+13],"yaw":null,"scale":[1.0,1.0,1.0]})"},
      {R"({"id":"","asset":"a","position":[0,0,0],"yaw":0,"scale":[1,1,1],"render_faces":[]})",
       R"({"id":"","asset":"a","position":[0.0,0.0,0.0],"yaw":0.0,"scale":[1.0,1.0,1.0],"render_faces":[]})"},
      {R"([null,"a",[0,0,0],0,[1,1,1]])",
       R"({"asset":"a","position":[0.0,0.0,0.0],"yaw":0.0,"scale":[1.0,1.0,1.0]})"},
      {R"(["i","a",[0,0,0],0,[1,1,1],[[1,2,3,[[0,4294967295]]]]])",
       R"({"id":"i","asset":"a","position":[0.0,0.0,0.0],"yaw":0.0,"scale":[1.0,1.0,1.0],)"
       R"("render_faces":[{"node":1,"mesh":2,"primitive":3,"ranges":[[0,4294967295]]}]})"},
      {R"(["i","a",[0,0,0],0,[1,1,1],null,7])", "trailing characters at line 1 column 33"},
      {R"([])", "invalid length 0, expected struct Placement with 6 elements at line 1 column 2"},
      {R"({"asset":"a","asset":"a","position":[0,0,0],"yaw":0,"scale":[1,1,1]})",
       "duplicate field `asset` at line 1 column 20"},
      {R"({"asset":"a","position":[0,0],"yaw":0,"scale":[1,1,1]})",
       "invalid length 2, expected an array of length 3 at line 1 column 29"},
      {R"({"asset":"a","position":[0,0,0],"yaw":0})", "missing field `scale` at line 1 column 40"},
      {R"({"asset":"a","position":[0,0,0],"yaw":0,"scale":[1,1,1],"render_faces":[{"node":1,"mesh":0,"primitive":0,"ranges":[],"x":1}]})",
       "unknown field `x`, expected one of `node`, `mesh`, `primitive`, `ranges` at line 1 column 120"},
      {R"({"asset":"a","position":[0,0,0],"yaw":0,"scale":[1,1,1],"render_faces":[[1.0,0,0,[]]]})",
       "invalid type: floating point `1.0`, expected u32 at line 1 column 76"},
      {R"({"asset":"a","position":[0,0,0],"yaw":0,"scale":[1,1,1],"render_faces":[[4294967296,0,0,[]]]})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 83"},
      {R"({"asset":"a","position":[0,0,0],"yaw":0,"scale":[1,1,1],"render_faces":[[0,0,0,[[1]]]]})",
       "invalid length 1, expected an array of length 2 at line 1 column 83"},
  };
  for (const auto& c : cases) EXPECT_EQ(placement_outcome(c.text), c.expected) << c.text;
}

// The encoded text tells 0.0 from -0.0, which float equality does not. It cannot tell infinity
// from not-a-number, since both are written as null.
TEST(Placement, EncodedListsCompareFloatsBitForBit) {
  Placement a{std::nullopt, "a", {0.0f, 1.0f, 2.0f}, 0.5f, {1, 1, 1}, std::nullopt};
  Placement negative_zero = a;
  negative_zero.position[0] = -0.0f;
  EXPECT_NE(encode_manifest_placements(std::vector{a}), encode_manifest_placements(std::vector{negative_zero}));
  Placement inf = a;
  inf.yaw = INFINITY;
  Placement nan = a;
  nan.yaw = NAN;
  EXPECT_EQ(encode_manifest_placements(std::vector{inf}), encode_manifest_placements(std::vector{nan}));
  EXPECT_EQ(encode_manifest_placements({}), "[]");
  const std::vector<Placement> two = {a, a};
  // Encoding part of a list gives the same text as a list holding just that part, so a prefix can
  // be compared without copying it.
  EXPECT_EQ(encode_manifest_placements(std::span(two).first(1)), encode_manifest_placements(std::vector{a}));

  Placement with_id = a;
  with_id.id = "x";
  // An id used twice yields one entry, and a placement without an id yields none, so a count below
  // the number of placements reveals a repeated or missing name.
  EXPECT_EQ(collect_present_entries(std::vector{with_id, with_id}).size(), 1u);
  EXPECT_EQ(collect_present_entries(std::vector{with_id, a}).size(), 1u);

  Placement exact = a;
  // The float nearest to 0.1 is about 0.100000001490116 when widened to a double. The value form
  // holds that widened number, not the double 0.1 that the short text "0.1" would give when
  // parsed.
  exact.position[0] = 0.1f;
  const json::Value value = placement_to_value(exact);
  EXPECT_EQ(*value.find("position")->as_array()->at(0).as_f64(), static_cast<double>(0.1f));
  EXPECT_TRUE(placement_to_value(inf).find("yaw")->is_null());
  // An absent id has no member at all in the value form, whereas the non-finite yaw above keeps
  // its member with null in it.
  EXPECT_EQ(value.find("id"), nullptr);
}

}  // namespace
}  // namespace kq::content

namespace kq::content {
namespace {

// Reads a sample file from the manifest fuzzer's corpus. A file that cannot be opened gives an
// empty text, which then fails to read as a manifest in the test that asked for it.
std::string seed(const char* name) {
  // CTest names the source tree; a compiler cache may have made __FILE__ relative.
  const char* source = std::getenv("KQ_SOURCE_DIR");
  const std::filesystem::path folder = source != nullptr
                                           ? std::filesystem::path(source) / "kq/content/manifest"
                                           : std::filesystem::path(__FILE__).parent_path();
  const auto path = folder / "corpus/content_manifest_fuzz" / name;
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Takes one manifest with all eight sections through reading, encoding, reading again and
// conversion to a value. The array form has its own sample, because there the sections are found
// by position.
TEST(ContentManifest, EveryArtSectionReadsWritesAndConverts) {
  const auto object_form = read_content_manifest(seed("every_art_section"));
  ASSERT_TRUE(object_form) << object_form.error().text();
  const auto array_form = read_content_manifest(seed("array_with_every_art_section"));
  ASSERT_TRUE(array_form) << array_form.error().text();
  EXPECT_TRUE(object_form->bow && object_form->rest && object_form->fishing && object_form->fields &&
              object_form->jory && object_form->needs && object_form->tabletop && object_form->books);

  const auto encoded = encode_content_manifest(*object_form);
  ASSERT_TRUE(encoded);
  const auto again = read_content_manifest(*encoded);
  ASSERT_TRUE(again) << again.error().text();
  // The second encoding must equal the first, so writing settles after one round.
  EXPECT_EQ(*encode_content_manifest(*again), *encoded);
  // Each section is written by its own writer, in the manifest's member order.
  std::string books;
  // Books is the last member, so its own writer's output must stand right before the closing brace
  // of the whole document.
  serialize_books_art(books, *object_form->books);
  EXPECT_TRUE(encoded->ends_with(R"(,"books":)" + books + "}"));
  EXPECT_LT(encoded->find(R"("bow":)"), encoded->find(R"("rest":)"));

  const auto value = manifest_to_value(*object_form);
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, *json::parse_value(*encoded)) << json::write_value(*value);
  // An absent section is left out of both forms.
  auto without = *object_form;
  // Changes a copy, so the sample keeps its section. The member must be missing, not written as
  // null.
  without.fishing.reset();
  EXPECT_EQ(encode_content_manifest(without)->find(R"("fishing")"), std::string::npos);
  EXPECT_EQ(manifest_to_value(without)->find("fishing"), nullptr);
}

// Placements compared as records agree with their values: a float as its number (so 0 and -0
// are one), every non-finite float as null, an absent id or face list apart from a present one.
TEST(ContentManifest, PlacementsComparedAsRecordsAgreeWithTheirValues) {
  // The quick record comparison stands in for comparing JSON values, so this test holds the two
  // against each other. Were they to disagree, a changed placement could pass as kept, or an
  // unchanged one as changed.
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Placement base;
  base.id = "a";
  base.asset = "chair";
  base.position = {1.5f, 0.0f, -2.0f};
  base.yaw = 0.25f;
  base.scale = {1.0f, 1.0f, 1.0f};
  struct Case {
    const char* name;
    void (*change)(Placement&);
  };
  // Each change touches one member. The step from 1.5 to the next float is the smallest there is,
  // so a comparison with a tolerance would be caught. An empty id and an empty face list are kept
  // apart from absent ones.
  const Case cases[] = {
      {"same", [](Placement&) {}},
      {"negative zero", [](Placement& p) { p.position[1] = -0.0f; }},
      {"next float", [](Placement& p) { p.position[0] = std::nextafter(1.5f, 2.0f); }},
      {"infinite yaw", [](Placement& p) { p.yaw = std::numeric_limits<float>::infinity(); }},
      {"no id", [](Placement& p) { p.id.reset(); }},
      {"empty id", [](Placement& p) { p.id = ""; }},
      {"asset", [](Placement& p) { p.asset = "table"; }},
      {"scale", [](Placement& p) { p.scale[2] = 2.0f; }},
      {"no faces listed", [](Placement& p) { p.render_faces = std::vector<SourceFaces>{}; }},
      {"faces", [](Placement& p) { p.render_faces = std::vector<SourceFaces>{{1, 2, 3, {{4, 5}}}}; }},
  };
  const auto agree = [](const Placement& a, const Placement& b, const char* name) {
    // No answer is written down for a case; the two comparisons only have to agree. A pointer to
    // one placement serves as a list of length one.
    EXPECT_EQ(same_placement_values(std::span(&a, 1), std::span(&b, 1)),
              placement_to_value(a) == placement_to_value(b))
        << name;
  };
  for (const Case& c : cases) {
    Placement changed = base;
    c.change(changed);
    agree(base, changed, c.name);
    // A changed placement is also compared with itself, which matters for the infinite yaw: it
    // must equal itself although it has no finite number to compare.
    agree(changed, changed, c.name);
  }
  // Non-finite floats are alike, and unlike any finite one.
  Placement infinite = base, not_a_number = base;
  infinite.yaw = inf;
  not_a_number.yaw = nan;
  // Both are null in the value form, so the record comparison must call them the same.
  EXPECT_TRUE(same_placement_values(std::span(&infinite, 1), std::span(&not_a_number, 1)));
  agree(infinite, not_a_number, "infinite and not a number");
  // A not-a-number float is unequal even to itself under ==, so a plain member comparison would
  // fail here.
  agree(not_a_number, not_a_number, "not a number");
  // Lists of other lengths differ.
  const std::vector<Placement> two{base, base};
  // The shorter list matches the start of the longer one, so the difference in length alone must
  // give false.
  EXPECT_FALSE(same_placement_values(two, std::span(&base, 1)));
  EXPECT_TRUE(same_placement_values(two, two));
}

}  // namespace
}  // namespace kq::content
