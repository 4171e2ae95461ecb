/*
 * Tests the placement check, the unit conversions, the selection of a catalogue by era identity
 * and the closure rules that build on them. The cases start from one content set that satisfies
 * the compiled-in catalogue, and most change a single fact and expect a particular error text.
 * Since the checks stop at the first failure, those texts also fix the order in which the checks
 * run.
 */
#include "kq/content/notice/notice_placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "kq/base/sha256.h"
#include "kq/content/chain/content_closure.h"
#include "kq/content/chain/content_digest.h"
#include "kq/content/notice/notice_selection.h"

namespace kq::content {
namespace {

// Loaded once and shared by the tests, so a test that needs a different catalogue changes a copy.
// The result is dereferenced unchecked, which requires the compiled-in text to load.
const notice::Catalogue& catalogue() {
  static const notice::Catalogue loaded = *load_notice_catalogue(compiled_notice_catalogue_text());
  return loaded;
}

// Turns two hexadecimal characters into each byte, so "5d" becomes 93. The text must hold two
// characters for each byte of an identity; it is the inverse of the hex_text comparison in the
// placement check.
Identity identity_of(std::string_view hex) {
  Identity id{};
  for (std::size_t i = 0; i < id.size(); ++i) id[i] = static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
  return id;
}

// These floats convert to the catalogue's integers: the yaw of 2.0455258 radians, for example, is
// 117200 millidegrees.
Placement board() {
  Placement p;
  p.id = catalogue().placement.id;
  p.asset = "board";
  p.position = {-11.0F, 42.0F, -13.0F};
  p.yaw = 2.0455258F;
  p.scale = {1.0F, 1.0F, 1.0F};
  return p;
}

// The scene the catalogue pins, with the board where the catalogue puts it.
ContentSet pinned_scene() {
  ContentSet set;
  set.current_identity = identity_of(compiled_notice_pins().scene_sha256);
  set.manifest.physical.sha256 = std::string(compiled_notice_pins().physical_sha256);
  set.manifest.assets["board"] = FilePin{"models/board.bin", std::string(compiled_notice_pins().model_sha256), 1};
  // The first placement uses the same asset but has no id, so it shows that the board is found by
  // id and not by asset. The board itself is at index 1, which the cases below rely on.
  set.manifest.placements = {Placement{std::nullopt, "board", {}, 0, {}, {}}, board()};
  set.physical.body.half_width_mm = 280;
  set.physical.body.clearance_height_mm = 2000;
  // The smallest count that passes, because the highest paper face is row 417.
  set.physical.solids.resize(418);
  return set;
}

std::string text_of(const Status& s) { return s ? "ok" : s.error().text(); }

TEST(NoticePlacement, AgainstTheScene) {
  struct Case {
    const char* name;
    std::function<void(ContentSet&)> change;
    std::string result;
  };
  const Case cases[] = {
      {"pinned scene", [](ContentSet&) {}, "ok"},
      {"other identity", [](ContentSet& s) { s.current_identity[0] ^= 1; }, "notice current physical identity/body"},
      {"other physical", [](ContentSet& s) { s.manifest.physical.sha256[0] = 'f'; }, "notice current physical identity/body"},
      {"wide body", [](ContentSet& s) { s.physical.body.half_width_mm = 281; }, "notice current physical identity/body"},
      {"short body", [](ContentSet& s) { s.physical.body.clearance_height_mm = 1999; }, "notice current physical identity/body"},
      {"417 solids", [](ContentSet& s) { s.physical.solids.resize(417); }, "notice current physical identity/body"},
      {"no board", [](ContentSet& s) { s.manifest.placements.pop_back(); }, "notice placement count"},
      {"two boards", [](ContentSet& s) { s.manifest.placements.push_back(board()); }, "notice placement count"},
      {"unnamed placements", [](ContentSet& s) { s.manifest.placements.insert(s.manifest.placements.begin(), Placement{}); }, "ok"},
      {"x -11.0004", [](ContentSet& s) { s.manifest.placements[1].position[0] = -11.0004F; }, "ok"},
      {"x -11.0006", [](ContentSet& s) { s.manifest.placements[1].position[0] = -11.0006F; }, "notice scene placement differs"},
      {"north", [](ContentSet& s) { s.manifest.placements[1].position[2] = 13.0F; }, "notice scene placement differs"},
      {"scale", [](ContentSet& s) { s.manifest.placements[1].scale[1] = 1.0000001F; }, "notice scene placement differs"},
      {"NaN yaw", [](ContentSet& s) { s.manifest.placements[1].yaw = std::numeric_limits<float>::quiet_NaN(); },
       "notice scene placement differs"},
      {"asset missing", [](ContentSet& s) { s.manifest.placements[1].asset = "chair"; }, "notice scene placement differs"},
      {"other model", [](ContentSet& s) { s.manifest.assets["board"].sha256[0] = '0'; }, "notice scene placement differs"},
  };
  for (const auto& c : cases) {
    // Each case edits a fresh set, so no change carries over to the next one.
    ContentSet set = pinned_scene();
    c.change(set);
    EXPECT_EQ(text_of(check_notice_placement(catalogue(), set)), c.result) << c.name;
  }
  notice::Catalogue broken = catalogue();
  broken.notice = 2;
  // The empty set would fail the scene check as well; getting the catalogue's own error shows that
  // the catalogue is checked first.
  EXPECT_EQ(text_of(check_notice_placement(broken, ContentSet{})), "notice identity/policy");
}

TEST(NoticePlacement, Conversions) {
  EXPECT_EQ(metres_to_millimetres(-11.0F, 1000.0F), -11000);
  // The 32-bit product is exactly 0.5, and the half goes away from zero to 1; the next line shows
  // the same for the negative side.
  EXPECT_EQ(metres_to_millimetres(0.0005F, 1000.0F), 1);
  EXPECT_EQ(metres_to_millimetres(-0.0005F, 1000.0F), -1);
  // The product is about 3e12, far above the largest 32-bit integer, 2147483647.
  EXPECT_EQ(metres_to_millimetres(3e9F, 1000.0F), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(metres_to_millimetres(-3e9F, 1000.0F), std::numeric_limits<std::int32_t>::min());
  // The negative factor turns positive infinity into negative infinity, hence the lower limit.
  EXPECT_EQ(metres_to_millimetres(std::numeric_limits<float>::infinity(), -1000.0F), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(metres_to_millimetres(std::numeric_limits<float>::quiet_NaN(), 1000.0F), 0);
  EXPECT_EQ(radians_to_millidegrees(2.0455258F), 117200);
  EXPECT_EQ(radians_to_millidegrees(1e30F), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(radians_to_millidegrees(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(NoticeSelection, SelectsOnlyTheListedIdentitiesAndPinsTheBytes) {
  const ContentSet scene = pinned_scene();
  const std::string selected = hex_text(scene.current_identity);
  // The matching identity comes second, so the search has to go past an entry that does not match.
  // The view refers to the string above, which must outlive it.
  const std::string_view listed[] = {"00", selected};
  const NoticeSources sources{compiled_notice_catalogue_text(), compiled_notice_catalogue_pin(), listed};
  EXPECT_EQ(selected_notice_digest(scene.current_identity, sources), sha256_digest(as_bytes(sources.text)));
  const auto loaded = load_selected_notice_catalogue(scene.current_identity, sources);
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ((*loaded)->key, "late_caravans.east_road_notice");
  Identity other = scene.current_identity;
  // One flipped bit in the last byte is enough to leave the list, as whole identities are
  // compared.
  other[31] ^= 1;
  EXPECT_EQ(selected_notice_digest(other, sources), Digest{});
  // An identity that is not listed is no error: the result succeeds and holds an empty optional.
  EXPECT_FALSE(load_selected_notice_catalogue(other, sources)->has_value());
  // The production list selects the scene the catalogue pins, the expedition's predecessor.
  EXPECT_TRUE(load_selected_notice_catalogue(scene.current_identity)->has_value());

  // One byte more, even white space, fails when selected and goes unnoticed otherwise.
  const std::string changed = std::string(compiled_notice_catalogue_text()) + " ";
  const NoticeSources changed_sources{changed, compiled_notice_catalogue_pin(), listed};
  EXPECT_EQ(load_selected_notice_catalogue(scene.current_identity, changed_sources).error().text(),
            "selected notice bytes differ");
  // The list is consulted before the bytes are compared with their pin, so the changed text does
  // not matter here.
  EXPECT_FALSE(load_selected_notice_catalogue(other, changed_sources)->has_value());
}

TEST(NoticeSelection, ClosureStoresTheSelectedCatalogueAndChecksTheHours) {
  const std::string selected = hex_text(pinned_scene().current_identity);
  const std::string_view listed[] = {selected};
  const NoticeSources sources{compiled_notice_catalogue_text(), compiled_notice_catalogue_pin(), listed};
  EmbeddedDocuments documents(EmbeddedDocuments::compiled_texts());

  // The board's placement is in order in this set, so the rules get as far as the missing workday.
  EXPECT_EQ(check_closure_rules(documents, sources, pinned_scene()).error().text(), "notice workday content absent");

  // This set lacks both the board and the workday, and the error names the placement, so that
  // check comes first.
  ContentSet misplaced = pinned_scene();
  misplaced.manifest.placements.pop_back();
  EXPECT_EQ(check_closure_rules(documents, sources, misplaced).error().text(), "notice placement count");

  ContentSet with_workday = pinned_scene();
  with_workday.workday.emplace();
  workday::Offer offer;
  offer.id = 1;
  offer.provider = 3;
  with_workday.workday->service.era_offers = {offer};
  const auto admitted = check_closure_rules(documents, sources, with_workday);
  ASSERT_TRUE(admitted) << admitted.error().text();
  // The admitted set carries the catalogue in its workday, where it was absent from the set passed
  // in.
  ASSERT_TRUE(admitted->workday->notice_catalogue.has_value());
  EXPECT_EQ(admitted->workday->notice_catalogue->placement.id, catalogue().placement.id);

  // The hours run after the notice: an era offer of a provider without a counter fails them.
  with_workday.workday->service.era_offers[0].provider = 9;
  EXPECT_EQ(check_closure_rules(documents, sources, with_workday).error().text(),
            "outfitter offer 4: provider 3 sells no era offer");
}

}  // namespace
}  // namespace kq::content
