/*
 * Tests the appearance reader, the check that follows it and the digest set that the check counts.
 * Reader cases edit the document's text, while check cases edit a struct already read, so a wrong
 * form and a wrong value are tested apart. Both start from the reference document that the content
 * pack builder produces.
 */
#include "kq/content/expedition/expedition_appearance.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kq/json/value.h"
#include "tools/content-pack/expedition_pack.h"

namespace kq::content::expedition {
namespace {

using ::testing::HasSubstr;

std::string reference_text() {
  content_pack::Pack pack;
  return content_pack::expedition_appearance(pack);
}

Appearance reference() { return *read_expedition_appearance(reference_text()); }

// Turns both outcomes into text, so one comparison covers passing and refused cases alike.
std::string check(const Appearance& a) {
  const Status status = check_expedition_appearance(a);
  return status ? "ok" : status.error().text();
}

TEST(ExpeditionAppearance, Reader) {
  const Appearance a = reference();
  EXPECT_EQ(a.modules.size(), 11u);
  EXPECT_EQ(a.render_origin_eus_m[1], 41.99695444169133);

  // The array form of the ten values reads like the object.
  const auto value = *json::parse_value(reference_text(), {.sorted_keys = false});
  json::Array elements;
  // The array form goes by position, so the members must come out in the order of the field list.
  // Sorted by key, actor would land in the place of schema.
  for (const auto& [key, member] : *value.as_object()) elements.push_back(member);
  const auto from_array = read_expedition_appearance(json::write_value(json::Value(elements)));
  ASSERT_TRUE(from_array) << from_array.error().text();
  EXPECT_EQ(json::write_canonical(*from_array), json::write_canonical(a));
  // Without its last value the array has nine places for ten fields.
  elements.pop_back();
  EXPECT_THAT(read_expedition_appearance(json::write_value(json::Value(elements))).error().text(),
              HasSubstr("invalid length 9, expected struct Appearance with 10 elements"));

  std::string text = reference_text();
  EXPECT_THAT(read_expedition_appearance(text.insert(1, R"("label":"Oren",)")).error().text(),
              HasSubstr("unknown field `label`"));
  text = reference_text();
  const std::string origin = "[99.0,41.99695444169133,-13.0]";
  // Each call starts from fresh text. The origin must occur in it in exactly this spelling:
  // otherwise find gives npos, and replace throws std::out_of_range.
  const auto with = [&](std::string replacement) {
    std::string t = reference_text();
    return read_expedition_appearance(t.replace(t.find(origin), origin.size(), replacement));
  };
  EXPECT_THAT(with("[99.0,41.99695444169133]").error().text(), HasSubstr("invalid length 2"));
  // A fourth number is not reported as a length: once three are read, the reader expects the
  // closing bracket.
  EXPECT_THAT(with("[99.0,41.99695444169133,-13.0,0]").error().text(), HasSubstr("trailing characters"));
  // Whole numbers are accepted for doubles. The reader takes 42 here, although the check would
  // refuse it as different from 41.99695444169133.
  const auto integers = with("[99,42,-13]");
  ASSERT_TRUE(integers);
  EXPECT_EQ(integers->render_origin_eus_m, (std::array<double, 3>{99.0, 42.0, -13.0}));
}

TEST(ExpeditionAppearance, Check) {
  struct Case {
    const char* name;
    std::function<void(Appearance&)> edit;
    bool passes;
  };
  const Case cases[] = {
      {"reference", [](Appearance&) {}, true},
      {"schema", [](Appearance& a) { a.schema = "velquor.v4.actor-appearance/1"; }, false},
      {"actor", [](Appearance& a) { a.actor = 4; }, false},
      {"fit", [](Appearance& a) { a.fit = "female_adult_thin"; }, false},
      {"joints", [](Appearance& a) { a.joints = 53; }, false},
      {"ten modules", [](Appearance& a) { a.modules.pop_back(); }, false},
      {"twelve modules", [](Appearance& a) { a.modules.push_back(a.modules[0]); }, false},
      {"two modules of one content, other paths",
       [](Appearance& a) {
         // The digests now number 10 instead of 11. The new path does not help, as only the digest
         // text counts.
         a.modules[3].sha256 = a.modules[7].sha256;
         a.modules[3].path = "elsewhere.bin";
       },
       false},
      {"digests differing only in case",
       [](Appearance& a) {
         // Digest texts are compared byte by byte, so the upper-case copy counts as an eleventh
         // text. This needs a digest with at least one letter in it.
         a.modules[3].sha256 = a.modules[7].sha256;
         for (char& c : a.modules[3].sha256) c = static_cast<char>(std::toupper(c));
       },
       true},
      {"pose", [](Appearance& a) { a.pose = "Idle"; }, false},
      {"pose time", [](Appearance& a) { a.pose_time_ms = 801; }, false},
      {"origin rounded", [](Appearance& a) { a.render_origin_eus_m[1] = 41.996954441691; }, false},
      {"origin south", [](Appearance& a) { a.render_origin_eus_m[2] = 13.0; }, false},
      {"yaw", [](Appearance& a) { a.yaw_millidegrees = -270000; }, false},
      {"motion is not compared", [](Appearance& a) { a.motion.sha256.assign(64, 'f'); }, true},
  };
  for (const auto& c : cases) {
    // A fresh reference for each case keeps one edit from reaching the next.
    Appearance a = reference();
    c.edit(a);
    EXPECT_EQ(check(a), c.passes ? "ok" : "selected Oren appearance") << c.name;
  }
}

TEST(ExpeditionAppearance, RecordRefs) {
  EXPECT_TRUE(collect_record_refs({}).empty());
  // The two "bb" pins differ in path and size and still give a single entry, so four pins make
  // three.
  const std::vector<FilePin> pins = {{"a", "bb", 1}, {"b", "b", 1}, {"c", "bb", 2}, {"d", "B", 1}};
  const auto refs = collect_record_refs(pins);
  // Byte order, a prefix first, each text once; the set refers to the pins' own texts.
  EXPECT_EQ(std::vector<std::string_view>(refs.begin(), refs.end()),
            (std::vector<std::string_view>{"B", "b", "bb"}));
  // The first entry, "B", points into pins[3], so the pins must outlive the set and stay unchanged
  // while it is used.
  EXPECT_EQ(refs.begin()->data(), pins[3].sha256.data());
}

}  // namespace
}  // namespace kq::content::expedition
