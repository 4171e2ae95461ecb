/*
 * Checks read_presentation against read_content_manifest: a document with a doors member must give
 * the manifest that the same members give on their own. The helpers build documents from text
 * pieces, and outcome turns a result into one string, either the error or the doors path with the
 * encoded manifest, so equal strings mean equal readings. The remaining tests settle which fault
 * is told first, how repeated keys are treated and how deep a held value may nest.
 */
#include "kq/content/manifest/presentation_document.h"

#include <gtest/gtest.h>

#include <string>

namespace kq::content {
namespace {

// A pin in its array form, with path, sha256 and bytes in the order that kDoors names them.
constexpr const char* kPin = R"(["p","s",1])";

// The members come without braces, so that doors or more members can be joined on either side. The
// joints argument is pasted in as raw JSON, which lets a test give a quoted string or 54.0 in
// place of the integer.
std::string manifest_members(const std::string& joints = "54") {
  return std::string(R"("schema":"velquor.v4.workday-presentation/2","scene":"s","physical":)") + kPin +
         R"(,"body":)" + kPin + R"(,"motion":)" + kPin + R"(,"fit":"male_adult_thin","joints":)" + joints +
         R"(,"clips":["Idle"],"body_vertex_limit":10,"assets":{},"placements":[{"asset":"a",)"
         R"("position":[0.1,0,0],"yaw":0,"scale":[1,1,1]}],"source_assembly_sha256":"x")";
}

constexpr const char* kDoors = R"("doors":{"path":"doors.json","sha256":"d","bytes":9})";

// The encoding is dereferenced unchecked, so a text that reads must hold a manifest that also
// encodes.
std::string outcome(const std::string& text) {
  const auto presentation = read_presentation(text);
  if (!presentation) return presentation.error().text();
  return presentation->doors.path + " " + *encode_content_manifest(presentation->manifest);
}

TEST(PresentationDocument, ReadsTheManifestBesideItsDoors) {
  const auto bare = read_content_manifest("{" + manifest_members() + "}");
  ASSERT_TRUE(bare);
  const std::string expected = "doors.json " + *encode_content_manifest(*bare);
  // The doors may stand first or last, and a line end after the object is allowed. The keys
  // `predecessor` and `Scene` leave no trace, the second because it differs from `scene` in case,
  // and a null `bow` encodes like an absent one.
  const std::string cases[] = {
      "{" + std::string(kDoors) + "," + manifest_members() + "}",
      "{" + manifest_members() + "," + kDoors + "}\r\n",
      "{" + manifest_members() + R"(,"predecessor":{"a":[1]},"Scene":1,)" + kDoors + "}",
      "{" + manifest_members() + R"(,"bow":null,)" + kDoors + "}",
  };
  for (const auto& text : cases) EXPECT_EQ(outcome(text), expected) << text;
}

TEST(PresentationDocument, FaultsInTheirOrder) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Several texts hold two faults, and the one expected shows the order of the steps. Missing
  // doors win over a missing scene, since the manifest is read only after the whole object. The
  // broken array in `x` wins over the quoted joints before it for the same reason. Quoted joints
  // win over the trailing `x`, because the end of the document is tested last.
  const Case cases[] = {
      {"{" + manifest_members() + "}", "missing field `doors`"},
      {R"({"schema":"x"})", "missing field `doors`"},
      {"{" + std::string(kDoors) + "," + kDoors + "," + manifest_members() + "}", "duplicate field `doors`"},
      {"{" + std::string(kDoors) + "," + manifest_members() + R"(,"scene":"s"})", "duplicate field `scene`"},
      {"{" + std::string(kDoors) + "," + manifest_members("\"54\"") + R"(,"x":[1,})",
       "expected value"},
      {"{" + std::string(kDoors) + "," + manifest_members("\"54\"") + "}", "invalid type: string \"54\", expected u64"},
      {"{" + std::string(kDoors) + R"(,"schema":"x"})", "missing field `scene`"},
      {"[" + std::string(kPin) + "]", "invalid type: sequence, expected struct Presentation"},
      {"{" + std::string(kDoors) + "," + manifest_members() + "} x", "trailing characters"},
      {"{" + std::string(kDoors) + "," + manifest_members("\"54\"") + "} x", "invalid type: string \"54\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto presentation = read_presentation(c.text);
    ASSERT_FALSE(presentation);
    EXPECT_TRUE(presentation.error().text().starts_with(c.error)) << presentation.error().text();
  }
}

TEST(PresentationDocument, MembersReadAsTheirText) {
  // A key repeated inside a member's record is refused as it is when the manifest is read
  // directly; a repeated key of a map keeps its later value both ways.
  const std::string pin_twice = R"({"path":"p","path":"q","sha256":"s","bytes":1})";
  const std::string assets_twice = R"({"a":["p","s",1],"a":["q","s",2]})";
  std::string members = manifest_members();
  const std::string assets = R"("assets":{})";
  // Works on a copy, so members stays as it was for the next call. The searched text must match
  // the one in manifest_members exactly, since replace throws when find gives npos.
  const auto with_assets = [&](const std::string& map) {
    std::string text = members;
    return text.replace(text.find(assets), assets.size(), "\"assets\":" + map);
  };
  const auto direct_twice = read_content_manifest("{" + with_assets(R"({"a":)" + pin_twice + "}") + "}");
  ASSERT_FALSE(direct_twice);
  const auto through_presentation =
      read_presentation("{" + std::string(kDoors) + "," + with_assets(R"({"a":)" + pin_twice + "}") + "}");
  ASSERT_FALSE(through_presentation);
  // The message up to the closing backquote of `path` has 22 characters, so the 24 compared take
  // it in whole.
  EXPECT_EQ(through_presentation.error().text().substr(0, 24), direct_twice.error().text().substr(0, 24));
  EXPECT_TRUE(through_presentation.error().text().starts_with("duplicate field `path`"))
      << through_presentation.error().text();
  const auto map_twice = read_presentation("{" + std::string(kDoors) + "," + with_assets(assets_twice) + "}");
  ASSERT_TRUE(map_twice) << map_twice.error().text();
  // The second entry for `a` has 2 bytes and the first has 1, so 2 shows that the later one was
  // kept.
  EXPECT_EQ(map_twice->manifest.assets.at("a").bytes, 2U);
  // An integer field given with a fraction is refused, as it is read directly.
  const auto fraction = read_presentation("{" + std::string(kDoors) + "," + manifest_members("54.0") + "}");
  ASSERT_FALSE(fraction);
  EXPECT_TRUE(fraction.error().text().starts_with("invalid type: floating point `54.0`")) << fraction.error().text();
}

// The document's own object counts as one level: 126 arrays make 127 levels and pass, 127 make 128
// and fail. The limit holds even for a key that the manifest drops, because its value is read
// before the key is looked at.
TEST(PresentationDocument, NestingCountsForEveryHeldValue) {
  const auto with_ignored = [](int depth) {
    return "{" + std::string(kDoors) + "," + manifest_members() + R"(,"ignored":)" + std::string(depth, '[') +
           std::string(depth, ']') + "}";
  };
  EXPECT_TRUE(read_presentation(with_ignored(126)));
  const auto deeper = read_presentation(with_ignored(127));
  ASSERT_FALSE(deeper);
  EXPECT_TRUE(deeper.error().text().starts_with("recursion limit exceeded")) << deeper.error().text();
}

}  // namespace
}  // namespace kq::content
