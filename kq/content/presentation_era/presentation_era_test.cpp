/*
 * Tests the presentation step on content packs built in memory. A test takes a reference pack,
 * puts one or more eras on top or composes one by hand, and compares the resulting identity,
 * settings, links or error text. Some edits renew the pin on a changed file and others leave it
 * stale, which decides whether a case reaches the settings rules or stops at the pin.
 */
#include "kq/content/presentation_era/presentation_era.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kq/content/chain/content_closure.h"
#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/chain/era_test_support.h"
#include "kq/content/manifest/presentation_settings.h"
#include "kq/platform/temp_dir.h"
#include "tools/content-pack/hunt_pack.h"
#include "tools/content-pack/presentation_pack.h"

namespace kq::content::presentation {
namespace {

namespace pack = kq::content_pack;
using platform::testing::TempDir;
using content::testing::outcome;
using content::testing::walk;

// Where add_presentation_era puts the settings when a test names no path; the edits below find the
// file by it.
constexpr const char* kSettings = "presentation/settings.json";

TEST(PresentationEra, ReferenceChainIsAdmittedByTheClosure) {
  TempDir dir;
  pack::Pack built = pack::reference_workday_pack();
  pack::add_presentation_era(built, 61000);
  ASSERT_TRUE(pack::write_pack(dir.path(), built));
  const auto set = check_content_closure(dir / built.root);
  ASSERT_TRUE(set) << set.error().text();
  EXPECT_EQ(hex_text(set->current_identity), pack::pack_identity(built));
  EXPECT_EQ(set->settings, (Settings{"velquor.v4.presentation-settings/1", 61000}));
  const WorkdayPart& w = *set->workday;
  const Link link{w.workday_identity, set->current_identity};
  ASSERT_EQ(w.admitted_links.size(), 1u);
  ASSERT_EQ(w.ancestry_links.size(), 1u);
  EXPECT_EQ(w.admitted_links.back(), link);
  EXPECT_EQ(w.ancestry_links.back(), link);
  // The closure's notice identity is the workday era this one stands on.
  EXPECT_EQ(find_loaded_ancestor(w, set->current_identity), w.workday_identity);
}

// The second call stacks its era on the first, so the links run from the workday era to the first
// presentation era and from that one to the second.
TEST(PresentationEra, EachEraReplacesTheSettingsOfTheOneBefore) {
  TempDir dir;
  pack::Pack built = pack::reference_workday_pack();
  pack::add_presentation_era(built, 45000, "presentation-era-1.json", "presentation/settings-1.json");
  pack::add_presentation_era(built, 75000, "presentation-era-2.json", "presentation/settings-2.json");
  ASSERT_TRUE(pack::write_pack(dir.path(), built));
  const auto set = check_content_closure(dir / built.root);
  ASSERT_TRUE(set) << set.error().text();
  EXPECT_EQ(set->settings.vertical_fov_millidegrees, 75000u);
  EXPECT_EQ(set->workday->admitted_links.size(), 2u);
  EXPECT_EQ(set->workday->ancestry_links, set->workday->admitted_links);
  // The ancestor found is the workday era and not the first presentation era, though that one is
  // the direct predecessor.
  EXPECT_EQ(find_loaded_ancestor(*set->workday, set->current_identity), set->workday->workday_identity);
}

// Takes a fresh pack per case, edits it and names the outcome. Pairs such as 45000 and 44999, or
// 1024 and 1025 bytes, stand on the two sides of a limit.
TEST(PresentationEra, StepRules) {
  struct Case {
    std::string name;
    std::function<void(pack::Pack&)> edit;
    std::string text;
  };
  // replace_file renews the pin on the settings, so a changed document gets as far as the settings
  // check. With put_file the pin stays as it was and the load stops at "asset hash" or "asset
  // length".
  const auto settings_text = [](std::string text) {
    return [text](pack::Pack& b) { ASSERT_TRUE(pack::replace_file(b, kSettings, text)); };
  };
  const auto era_text = [](std::string from, std::string to) {
    return [from, to](pack::Pack& b) { ASSERT_TRUE(pack::replace_in_file(b, b.root, from, to)); };
  };
  // A settings document padded with spaces to `size` bytes.
  const auto padded = [](std::size_t size) {
    // Spaces after a JSON value are legal, so the document stays valid and its length is the only
    // thing that varies.
    std::string text = pack::presentation_settings(60000);
    text.resize(size, ' ');
    return text;
  };
  // Error columns point at the last character of the bad number: 75 characters come before it, so
  // -1 ends at column 77 and the ten digits of 4294967296, one past the largest u32, at column 85.
  const std::vector<Case> cases = {
      {"the reference era", [](pack::Pack&) {}, "admitted"},
      {"a field of view of 45000", settings_text(pack::presentation_settings(45000)), "admitted"},
      {"a field of view of 75000", settings_text(pack::presentation_settings(75000)), "admitted"},
      {"a field of view of 44999", settings_text(pack::presentation_settings(44999)),
       "presentation settings schema/range"},
      {"a field of view of 75001", settings_text(pack::presentation_settings(75001)),
       "presentation settings schema/range"},
      {"another settings version",
       settings_text(R"({"schema":"velquor.v4.presentation-settings/2","vertical_fov_millidegrees":60000})"),
       "presentation settings schema/range"},
      {"settings as an array", settings_text(R"(["velquor.v4.presentation-settings/1",60000])"), "admitted"},
      {"a negative field of view",
       settings_text(R"({"schema":"velquor.v4.presentation-settings/1","vertical_fov_millidegrees":-1})"),
       "invalid value: integer `-1`, expected u32 at line 1 column 77"},
      {"a field of view past 32 bits",
       settings_text(
           R"({"schema":"velquor.v4.presentation-settings/1","vertical_fov_millidegrees":4294967296})"),
       "invalid value: integer `4294967296`, expected u32 at line 1 column 85"},
      {"an undeclared settings member",
       settings_text(
           R"({"schema":"velquor.v4.presentation-settings/1","vertical_fov_millidegrees":60000,"x":1})"),
       "unknown field `x`, expected `schema` or `vertical_fov_millidegrees` at line 1 column 84"},
      {"settings of 1024 bytes", settings_text(padded(1024)), "admitted"},
      {"settings of 1025 bytes", settings_text(padded(1025)), "presentation envelope schema/bound"},
      {"an undeclared era member", era_text("{\"schema\"", "{\"x\":1,\"schema\""),
       "unknown field `x`, expected one of `schema`, `predecessor`, `settings` at line 1 column 4"},
      {"settings that fail their pin",
       [](pack::Pack& b) { pack::put_file(b, kSettings, pack::presentation_settings(60001)); },
       "asset hash"},
      {"settings are judged before the predecessor is read",
       [](pack::Pack& b) {
         // Breaks the settings and the predecessor at once, so the error tells which was looked at
         // first; a predecessor read first would give "asset length", as in the case below.
         ASSERT_TRUE(pack::replace_file(b, kSettings, pack::presentation_settings(1)));
         pack::put_file(b, "workday-era.json", "changed");
       },
       "presentation settings schema/range"},
      {"a predecessor that fails its pin",
       [](pack::Pack& b) { pack::put_file(b, "workday-era.json", "changed"); }, "asset length"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pack::Pack built = pack::reference_workday_pack();
    pack::add_presentation_era(built);
    c.edit(built);
    // Compares the whole text, so the parser's wording and column are part of what is tested.
    EXPECT_EQ(walk(built), c.text);
  }
}

TEST(PresentationEra, SettingsPinOverTheBoundIsRefusedBeforeAnyFileIsRead) {
  pack::Pack built = pack::reference_workday_pack();
  pack::add_presentation_era(built);
  const std::string pin = pack::pin_json(*pack::find_file(built, kSettings));
  const std::string era = pack::find_file(built, built.root)->bytes;
  // Only the era document is on disk: a pin within the bound is then read and not found.
  const std::pair<int, const char*> cases[] = {{1024, "No such file or directory (os error 2)"},
                                               {1025, "presentation envelope schema/bound"}};
  for (const auto& [bytes, text] : cases) {
    SCOPED_TRACE(bytes);
    TempDir dir;
    std::string changed_pin = pin;
    // Cuts from the last "bytes" member to the end and writes a new one with the closing brace,
    // which works because that member ends the pin.
    changed_pin.replace(changed_pin.rfind("\"bytes\":"), std::string::npos,
                        "\"bytes\":" + std::to_string(bytes) + "}");
    std::string document = era;
    // The search must succeed here: with npos as the position, replace throws std::out_of_range.
    document.replace(document.find(pin), pin.size(), changed_pin);
    ASSERT_TRUE(pack::write_pack(dir.path(), {{{"era.json", document}}, "era.json"}));
    EXPECT_EQ(outcome(check_content_era(dir / "era.json", 0, false)), text);
  }
}

// The step needs a workday part in the chain below, but the workday era need not be the direct
// predecessor: a hunt era will do, because its identity passes as that of a loaded record.
TEST(PresentationEra, OrderRules) {
  struct Case {
    std::string name;
    std::function<pack::Pack()> build;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"above an equipment era",
       [] {
         pack::Pack built = pack::smallest_pack();
         pack::add_reference_equipment_eras(built);
         pack::add_presentation_era(built);
         return built;
       },
       "presentation requires workday predecessor"},
      {"above the hunt era, a loaded record",
       [] {
         pack::Pack built = pack::reference_hunt_pack();
         pack::add_presentation_era(built, 60000, "presentation-era-top.json", "presentation/settings-top.json");
         return built;
       },
       "admitted"},
      {"above the root manifest",
       [] {
         pack::Pack built = pack::smallest_pack();
         pack::add_presentation_era(built);
         return built;
       },
       "presentation requires workday predecessor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const pack::Pack built = c.build();
    EXPECT_EQ(walk(built), c.text);
  }
}

TEST(PresentationEra, ArrayFormReadByTheStep) {
  TempDir dir;
  pack::Pack built = pack::reference_workday_pack();
  // The workday era is the pack's root here and stays so, since the new era is never added to the
  // pack and exists only as the text composed below.
  const std::string predecessor = pack::pin_json(*pack::find_file(built, built.root));
  const std::string settings =
      pack::pin_json(pack::put_file(built, kSettings, pack::presentation_settings(50000)));
  const std::string document = "[\"velquor.v4.presentation-era/1\"," + predecessor + "," + settings + "]";
  ASSERT_TRUE(pack::write_pack(dir.path(), built));
  // No era.json is written: the step takes the bytes as an argument and uses the path just to find
  // the directory of the pinned files.
  const auto set = check_presentation_era(dir / "era.json", to_bytes(document), 0, false);
  ASSERT_TRUE(set) << set.error().text();
  EXPECT_EQ(set->settings.vertical_fov_millidegrees, 50000u);
  EXPECT_EQ(set->current_identity, sha256_digest(as_bytes(document)));
  // A bare file name has no parent directory, so the step stops there although the document is
  // valid.
  EXPECT_EQ(outcome(check_presentation_era("era.json", to_bytes(document), 0, false)),
            "presentation parent");
  // The dispatcher never hands this step another schema; a direct call is refused.
  std::string other = document;
  other.replace(other.find("presentation-era/1"), 18, "presentation-era/2");
  EXPECT_EQ(outcome(check_presentation_era(dir / "era.json", to_bytes(other), 0, false)),
            "presentation envelope schema/bound");
}

}  // namespace
}  // namespace kq::content::presentation
