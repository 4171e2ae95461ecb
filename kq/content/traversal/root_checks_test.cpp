/*
 * Runs the root checks against small manifests built in memory and provenance JSON written by
 * hand, and compares their answers with the expected ones. Builder functions pin files by short
 * names, and the entry builders put the digests of those same names into JSON text. selection_with
 * turns that text into the Selection handed to a check together with the manifests before and
 * after and the adoption flag. Refused cases are mostly an accepted case with one thing altered,
 * so a builder's default must stay acceptable or the refusals lose their meaning.
 */
#include "kq/content/traversal/root_checks.h"

#include <gtest/gtest.h>

#include "kq/content/traversal/traversal_test_support.h"

namespace kq::content::traversal {
namespace {

using namespace testing;

// The bank names here must match those in good_rest_fits: pin("bank-a") and digest_of("bank-a")
// agree only because both start from the same name.
rest_art::Art rest_section() {
  rest_art::Art art;
  art.schema = "rest";
  art.clips = {"sit"};
  art.fits = {{"a", {pin("bank-a"), {}, {}}}, {"b", {pin("bank-b"), {}, {}}}};
  return art;
}

// The approval is quoted here, but fits is pasted in as it stands, so callers pass a complete JSON
// object. The result is a bare entry; the caller adds the array brackets, or leaves them out to
// test provenance that is no array.
std::string rest_entry(std::string_view approval, std::string_view fits) {
  return R"({"rest":{"approval":")" + std::string(approval) + R"(","fits":)" + std::string(fits) + "}}";
}

// Maps each fit name of rest_section to the digest of its bank, which is the exact set of members
// the adoption expects.
std::string good_rest_fits() {
  return R"({"a":")" + digest_of("bank-a") + R"(","b":")" + digest_of("bank-b") + R"("})";
}

// Walks one table through absent, retained, removed and adopted sections, then alters the
// provenance entry one detail at a time.
TEST(TraversalRoots, RestFollowsTheCommonShape) {
  const Manifest without = base_manifest();
  Manifest with = base_manifest();
  with.rest = rest_section();
  Manifest changed = with;
  // The seat entry is not among the digests a provenance entry lists, so this difference is caught
  // only if a retained section is compared in full.
  changed.rest->fits["a"].seat_entry_mm = {1, 0, 0};
  const std::string good = "[" + rest_entry("M-25", good_rest_fits()) + "]";
  // The manifests are held by reference and must outlive the table; the provenance is an owned
  // string because most rows build theirs from temporaries.
  struct Case {
    const char* name;
    const Manifest& before;
    const Manifest& after;
    bool adoption;
    std::string provenance;
    bool expected;
  };
  // The approval is matched by its beginning: "M-25 ok" passes, while "M-2", "m-25" and "M-17" do
  // not. Provenance that is an object instead of an array counts as having no entry, which is why
  // it fails an adoption yet passes where the section is absent on both sides.
  const Case cases[] = {
      {"absent, no entry", without, without, false, "[]", true},
      {"absent with an entry", without, without, true, good, false},
      {"retained, entry ignored", with, with, false, good, true},
      {"retained but changed", with, changed, true, "[]", false},
      {"removed", with, without, true, "[]", false},
      {"adopted", without, with, true, good, true},
      {"adopted without the flag", without, with, false, good, false},
      {"adopted without an entry", without, with, true, "[]", false},
      {"two entries", without, with, true, "[" + rest_entry("M-25", good_rest_fits()) + "," +
                                                rest_entry("M-25", good_rest_fits()) + "]", false},
      {"approval with a suffix", without, with, true, "[" + rest_entry("M-25 ok", good_rest_fits()) + "]", true},
      {"approval of three bytes", without, with, true, "[" + rest_entry("M-2", good_rest_fits()) + "]", false},
      {"approval in lower case", without, with, true, "[" + rest_entry("m-25", good_rest_fits()) + "]", false},
      {"approval of another root", without, with, true, "[" + rest_entry("M-17", good_rest_fits()) + "]", false},
      {"fits with one member more", without, with, true,
       "[" + rest_entry("M-25", R"({"a":")" + digest_of("bank-a") + R"(","b":")" + digest_of("bank-b") +
                                    R"(","c":"x"})") + "]", false},
      {"fits with a misspelt name", without, with, true,
       "[" + rest_entry("M-25", R"({"a":")" + digest_of("bank-a") + R"(","B":")" + digest_of("bank-b") +
                                    R"("})") + "]", false},
      {"fits naming another bank", without, with, true,
       "[" + rest_entry("M-25", R"({"a":")" + digest_of("bank-b") + R"(","b":")" + digest_of("bank-b") +
                                    R"("})") + "]", false},
      {"provenance is an object", without, with, true, rest_entry("M-25", good_rest_fits()), false},
      {"provenance object, absent", without, without, false, rest_entry("M-25", good_rest_fits()), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_rest_root(c.before, c.after, c.adoption, selection_with(c.provenance)), c.expected)
        << c.name;
  }
}

// Both sections follow the shape of the rest root, but a fit here names several files, and each
// digest has to stand under its own member.
TEST(TraversalRoots, BowAndFishingFitRules) {
  Manifest bow = base_manifest();
  bow.bow.emplace();
  bow.bow->schema = "bow";
  bow_art::Fit fit{pin("wb"), pin("it"), pin("ib"), pin("qv"), {}};
  bow.bow->fits = {{"f", fit}};
  // Returns the whole provenance array, not a bare entry. The member "extra" inside the fit is
  // tolerated, unlike an additional fit name in the rest entry; it is present in the accepted case
  // too.
  const auto bow_entry = [](std::string_view approval, std::string_view quiver) {
    return R"([{"bow":{"approval":")" + std::string(approval) + R"(","fits":{"f":{"weapon_bank":")" +
           digest_of("wb") + R"(","item":")" + digest_of("it") + R"(","item_bank":")" + digest_of("ib") +
           R"(","quiver":")" + std::string(quiver) + R"(","extra":1}}}}])";
  };
  const Manifest none = base_manifest();
  EXPECT_TRUE(check_bow_root(none, bow, true, selection_with(bow_entry("M-17", digest_of("qv")))));
  EXPECT_FALSE(check_bow_root(none, bow, true, selection_with(bow_entry("M-25", digest_of("qv")))));
  // The digest of "wb" is a real one that the same fit uses for its weapon bank, yet it is refused
  // as the quiver: a digest counts only in its own role.
  EXPECT_FALSE(check_bow_root(none, bow, true, selection_with(bow_entry("M-17", digest_of("wb")))));

  Manifest fishing = base_manifest();
  fishing.fishing.emplace();
  fishing.fishing->fits = {{"f", {pin("bank"), pin("rod"), pin("rodbank"), {}}}};
  const std::string entry = R"([{"fishing":{"approval":"M-25","fits":{"f":{"bank":")" + digest_of("bank") +
                            R"(","rod":")" + digest_of("rod") + R"(","rod_bank":")" + digest_of("rodbank") +
                            R"("}}}}])";
  EXPECT_TRUE(check_fishing_root(none, fishing, true, selection_with(entry)));
  // The pose is not part of the entry, but a retained section must keep it.
  Manifest posed = fishing;
  posed.fishing->fits["f"].rod_in_right_hand.translation_m = {0.5, 0, 0};
  EXPECT_TRUE(check_fishing_root(none, posed, true, selection_with(entry)));
  EXPECT_FALSE(check_fishing_root(fishing, posed, false, selection_with("[]")));
  // Dropping a section that the predecessor had is refused, just as changing it is.
  EXPECT_FALSE(check_fishing_root(fishing, none, false, selection_with("[]")));
}

// Adopting this section needs its own entry and also exactly one forge entry in the same
// provenance: none and two are both refused.
TEST(TraversalRoots, JoryIsAdoptedOnlyWithOneForge) {
  Manifest jory = base_manifest();
  jory.jory.emplace();
  jory.jory->bank = pin("jbank");
  jory.jory->modules.resize(2);
  jory.jory->modules[0].model = pin("m0");
  jory.jory->modules[1].model = pin("m1");
  const Manifest none = base_manifest();
  // The forges text lands behind the closed jory entry, so it must be empty or begin with a comma.
  const auto entry = [](std::string_view modules, std::string_view forges) {
    return R"([{"jory":{"approval":"M-29","bank":")" + digest_of("jbank") + R"(","modules":)" +
           std::string(modules) + "}}" + std::string(forges) + "]";
  };
  // Module digests are listed in the order of the modules vector; the swapped list holds the same
  // two digests and is still refused.
  const std::string in_order = "[\"" + digest_of("m0") + "\",\"" + digest_of("m1") + "\"]";
  const std::string swapped = "[\"" + digest_of("m1") + "\",\"" + digest_of("m0") + "\"]";
  // An empty forge object is enough here, since this check needs the entry to exist and leaves its
  // contents to the forge check.
  EXPECT_TRUE(check_jory_root(none, jory, true, selection_with(entry(in_order, R"(,{"forge":{}})"))));
  EXPECT_FALSE(check_jory_root(none, jory, true, selection_with(entry(in_order, ""))));
  EXPECT_FALSE(check_jory_root(none, jory, true, selection_with(entry(in_order, R"(,{"forge":1},{"forge":2})"))));
  EXPECT_FALSE(check_jory_root(none, jory, true, selection_with(entry(swapped, R"(,{"forge":{}})"))));
}

// A water era's manifests: the predecessor with two placements, the new one with a region block,
// the three forge placements and two crop plots, in this order.
struct Blocks {
  Manifest before = base_manifest();
  Manifest after = base_manifest();
  // The order of the pushes is the layout under test. After the two base placements, region.a has
  // index 2, forge.a to forge.c have 3 to 5, and plot.1 and plot.2 have 6 and 7. Tests below reach
  // forge.b as placements[4] and plot.2 as back(), so a placement inserted earlier would silently
  // move their target.
  Blocks() {
    after.placements.push_back(placement("region.a", "region.asset"));
    after.assets["region.asset"] = pin("region.asset");
    // Forge placements use one name for both id and asset, so the same three names serve as the
    // placements list and as the keys of the entry's assets object.
    for (const char* name : {"forge.a", "forge.b", "forge.c"}) {
      after.placements.push_back(placement(name, name));
      after.assets[name] = pin(name);
    }
    after.fields.emplace();
    after.fields->plot_asset = "plot";
    after.fields->models = {{"stage", pin("stage")}};
    // The third value of a plot is the id of its placement, and must agree with the two plot
    // placements pushed below.
    after.fields->plots = {{1, "crop", "plot.1"}, {2, "crop", "plot.2"}};
    after.fields->fits = {{"f", {pin("fbank"), {}}}};
    after.assets["plot"] = pin("plot");
    after.placements.push_back(placement("plot.1", "plot"));
    after.placements.push_back(placement("plot.2", "plot"));
  }
};

// Placements is raw JSON, so a test can pass extra or non-string elements. The defaults describe
// the forge block of Blocks exactly.
std::string forge_entry(std::string_view placements = R"(["forge.a","forge.b","forge.c"])",
                        std::string_view approval = "M-29") {
  return R"({"forge":{"approval":")" + std::string(approval) + R"(","placements":)" +
         std::string(placements) + R"(,"boxes":{"x":[],"y":[],"z":[]},"assets":{"forge.a":")" +
         digest_of("forge.a") + R"(","forge.b":")" + digest_of("forge.b") + R"(","forge.c":")" +
         digest_of("forge.c") + R"("}}})";
}

// The approval carries a suffix on purpose of form: this default is used in accepted cases, so the
// text after "M-29" does not disturb the match.
std::string fields_entry(std::string_view placements = R"(["plot.1","plot.2"])") {
  return R"({"fields":{"approval":"M-29 fields","asset":"plot","plot_sha256":")" + digest_of("plot") +
         R"(","models":{"stage":")" + digest_of("stage") + R"("},"fits":{"f":")" + digest_of("fbank") +
         R"("},"placements":)" + std::string(placements) + "}}";
}

// The assets argument brings its own leading comma, so passing an empty string leaves the member
// out altogether instead of making it empty.
std::string region_entry(std::string_view domain = R"({"east":[-10,10],"north":[-10,10]})",
                         std::string_view placements = R"(["region.a"])",
                         std::string_view assets = R"(,"assets":["region.asset"])") {
  return R"({"region":{"domain":)" + std::string(domain) + R"(,"placements":)" + std::string(placements) +
         std::string(assets) + "}}";
}

// A comma is added once something follows the opening bracket. Entries are not checked, so a bare
// value such as 7 can be put into the array as well.
std::string array_of(std::initializer_list<std::string> entries) {
  std::string out = "[";
  for (const auto& e : entries) out += (out.size() > 1 ? "," : "") + e;
  return out + "]";
}

// The forge block is located from the end of the placements. With 8 placements, 2 plots and 3
// forge ids it starts at 8 - 2 - 3 = 3; without the fields entry it would start at 5, on forge.c.
TEST(TraversalRoots, ForgeBlockStandsBeforeTheFieldsBlock) {
  const Blocks b;
  const std::string all = array_of({region_entry(), forge_entry(), fields_entry()});
  EXPECT_TRUE(check_forge_root(b.before, b.after, true, selection_with(all)));
  // With neither flag nor forge entry the check passes even though the new manifest holds forge
  // placements; the next case shows that an entry without the flag is refused.
  EXPECT_TRUE(check_forge_root(b.before, b.after, false, selection_with(array_of({region_entry()}))));
  EXPECT_FALSE(check_forge_root(b.before, b.after, false, selection_with(all)));
  EXPECT_FALSE(check_forge_root(b.before, b.after, true,
                                selection_with(array_of({region_entry(), forge_entry(), forge_entry(), fields_entry()}))));
  // The forge entry itself is in order here; the refusal comes from the absent region entry.
  EXPECT_FALSE(check_forge_root(b.before, b.after, true, selection_with(array_of({forge_entry(), fields_entry()}))));
  EXPECT_FALSE(check_forge_root(b.before, b.after, true,
                                selection_with(array_of({region_entry(), forge_entry(R"(["forge.a","forge.b","forge.c","x"])"), fields_entry()}))));
  // A number among the ids is passed over, leaving the right three in order, whereas the unknown
  // string "x" above is refused.
  EXPECT_TRUE(check_forge_root(b.before, b.after, true,
                               selection_with(array_of({region_entry(), forge_entry(R"(["forge.a",5,"forge.b","forge.c"])"), fields_entry()}))));
  EXPECT_FALSE(check_forge_root(b.before, b.after, true,
                                selection_with(array_of({region_entry(), forge_entry(R"(["forge.a","forge.b","forge.c"])", "M-25"), fields_entry()}))));
  // Without the fields entry the forge would have to stand at the very end.
  EXPECT_FALSE(check_forge_root(b.before, b.after, true, selection_with(array_of({region_entry(), forge_entry()}))));
  // An asset the predecessor already holds cannot be brought in by an adoption, even under the
  // same digest.
  Blocks had;
  had.before.assets["forge.b"] = pin("forge.b");
  EXPECT_FALSE(check_forge_root(had.before, had.after, true, selection_with(all)));
  // Index 4 is forge.b. The id and asset still match the entry, so the render faces alone cause
  // the refusal.
  Blocks faces;
  faces.after.placements[4].render_faces.emplace();
  EXPECT_FALSE(check_forge_root(faces.before, faces.after, true, selection_with(all)));
  Blocks foreign;
  foreign.after.placements[4].asset = "house";
  EXPECT_FALSE(check_forge_root(foreign.before, foreign.after, true, selection_with(all)));
}

// The plots form the last block of the placements, and their ids must be listed in placement
// order.
TEST(TraversalRoots, FieldsAdoption) {
  const Blocks b;
  const std::string all = array_of({region_entry(), forge_entry(), fields_entry()});
  EXPECT_TRUE(check_fields_root(b.before, b.after, true, selection_with(all)));
  EXPECT_FALSE(check_fields_root(b.before, b.after, false, selection_with(all)));
  EXPECT_FALSE(check_fields_root(b.before, b.after, true, selection_with(array_of({forge_entry(), fields_entry()}))));
  EXPECT_FALSE(check_fields_root(b.before, b.after, true,
                                 selection_with(array_of({region_entry(), fields_entry(R"(["plot.2","plot.1"])")}))));
  Blocks had;
  had.before.assets["plot"] = pin("plot");
  EXPECT_FALSE(check_fields_root(had.before, had.after, true, selection_with(all)));
  Blocks other;
  other.after.placements.back().asset = "house";
  EXPECT_FALSE(check_fields_root(other.before, other.after, true, selection_with(all)));
  // Swaps the models object for an array holding the same digest, so only the JSON shape differs.
  // The replaced length is 10 characters for the opening up to the digest, 64 for the digest and 2
  // for the closing quote and brace, 76 in all.
  std::string models_array = fields_entry();
  models_array.replace(models_array.find(R"({"stage")"), std::string(R"({"stage":")").size() + 64 + 2,
                       R"([")" + digest_of("stage") + R"("])");
  EXPECT_FALSE(check_fields_root(b.before, b.after, true, selection_with(array_of({region_entry(), models_array}))));
  // Retained sections pass with or without an entry.
  EXPECT_TRUE(check_fields_root(b.after, b.after, false, selection_with("[]")));
  EXPECT_TRUE(check_fields_root(b.after, b.after, false, selection_with(all)));
}

// The domain may grow or stay equal but must still cover the old one, and the entry has to state
// the new bounds exactly.
TEST(TraversalRoots, RegionDomainAndBlock) {
  const Blocks b;
  Physical before;
  before.domain = {{-5, 5}, {-5, 5}};
  Physical grown = before;
  grown.domain = {{-10, 10}, {-10, 10}};
  // The tail lets the region block be found: 8 placements less 2 plots and 3 forge ids leave it
  // ending before index 3, so region.a at index 2 fits. It also closes the array, so a region
  // argument may hold two entries joined by a comma.
  const std::string tail = "," + forge_entry() + "," + fields_entry() + "]";
  const auto with_region = [&](std::string region) { return selection_with("[" + region + tail); };
  EXPECT_TRUE(check_region_root(b.before, b.after, before, before, false, selection_with("[]")));
  EXPECT_FALSE(check_region_root(b.before, b.after, before, grown, false, selection_with("[]")));
  EXPECT_TRUE(check_region_root(b.before, b.after, before, grown, true, with_region(region_entry())));
  EXPECT_FALSE(check_region_root(b.before, b.after, before, grown, false, with_region(region_entry())));
  EXPECT_FALSE(check_region_root(b.before, b.after, before, grown, true,
                                 with_region(region_entry() + "," + region_entry())));
  EXPECT_TRUE(check_region_root(b.before, b.after, before, grown, true,
                                with_region(region_entry(R"({"north":[-10,10],"east":[-10,10]})"))));
  EXPECT_FALSE(check_region_root(b.before, b.after, before, grown, true,
                                 with_region(region_entry(R"({"east":[-10,10],"north":[-10,10],"up":1})"))));
  // The bound 10.0 equals 10 in value but is not written as an integer, and that is enough for
  // refusal.
  EXPECT_FALSE(check_region_root(b.before, b.after, before, grown, true,
                                 with_region(region_entry(R"({"east":[-10,10.0],"north":[-10,10]})"))));
  // The entry truthfully states north as [-10,4], but the old domain reached 5, so land would be
  // lost.
  Physical shrunk = grown;
  shrunk.domain.north[1] = 4;
  EXPECT_FALSE(check_region_root(b.before, b.after, before, shrunk, true,
                                 with_region(region_entry(R"({"east":[-10,10],"north":[-10,4]})"))));
  EXPECT_TRUE(check_region_root(b.before, b.after, before, before, true,
                                with_region(region_entry(R"({"east":[-5,5],"north":[-5,5]})"))));
  EXPECT_FALSE(check_region_root(b.before, b.after, before, grown, true,
                                 with_region(region_entry(R"({"east":[-10,10],"north":[-10,10]})", "[]"))));
  // A non-string id is refused here, while the forge check passes over one.
  EXPECT_FALSE(check_region_root(b.before, b.after, before, grown, true,
                                 with_region(region_entry(R"({"east":[-10,10],"north":[-10,10]})", R"(["region.a",1])"))));
  // The assets member may be missing, but when present it must name the block's own assets, as the
  // next case shows.
  EXPECT_TRUE(check_region_root(b.before, b.after, before, grown, true,
                                with_region(region_entry(R"({"east":[-10,10],"north":[-10,10]})", R"(["region.a"])", ""))));
  EXPECT_FALSE(check_region_root(b.before, b.after, before, grown, true,
                                 with_region(region_entry(R"({"east":[-10,10],"north":[-10,10]})", R"(["region.a"])",
                                                          R"(,"assets":["house"])"))));
  // Without the forge and fields entries the region block would be the last placement.
  EXPECT_FALSE(check_region_root(b.before, b.after, before, grown, true, selection_with("[" + region_entry() + "]")));
}

// The adoption goes from seven doors in the V2 schema to fifteen in V3: the held seven unchanged,
// then eight new ones with ids 20 to 27.
TEST(TraversalRoots, InnDoors) {
  using workday::kDoorsSchemaV2;
  using workday::kDoorsSchemaV3;
  const workday::Doors seven = doors(kDoorsSchemaV2, 7);
  workday::Doors fifteen = doors(kDoorsSchemaV3, 7);
  for (std::uint16_t i = 0; i < 8; ++i) fifteen.doors.push_back(door(20 + i, 0, 2));
  std::string ids = "[";
  std::string names = "[";
  for (int i = 0; i < 8; ++i) {
    ids += (i ? "," : "") + std::to_string(20 + i);
    names += std::string(i ? "," : "") + "\"door" + std::to_string(20 + i) + "\"";
  }
  ids += "]";
  names += "]";
  // Only the approval and the door ids vary; the placement names stay at door20 to door27.
  const auto entry = [&](std::string_view approval, std::string_view listed) {
    return selection_with(R"([{"inn_doors":{"approval":")" + std::string(approval) + R"(","doors":)" +
                          std::string(listed) + R"(,"placements":)" + names + "}}]");
  };
  EXPECT_TRUE(*check_inn_doors_root(seven, seven, false, selection_with("[]")));
  EXPECT_FALSE(*check_inn_doors_root(seven, seven, true, entry("M-26", ids)));
  EXPECT_TRUE(*check_inn_doors_root(seven, fifteen, true, entry("M-26", ids)));
  EXPECT_FALSE(*check_inn_doors_root(seven, fifteen, false, entry("M-26", ids)));
  // The approval must match in full here, so the suffix that the rest root accepts is refused.
  EXPECT_FALSE(*check_inn_doors_root(seven, fifteen, true, entry("M-26 ok", ids)));
  std::string text_ids = ids;
  text_ids = "[\"20\",\"21\",\"22\",\"23\",\"24\",\"25\",\"26\",\"27\"]";
  EXPECT_FALSE(*check_inn_doors_root(seven, fifteen, true, entry("M-26", text_ids)));
  workday::Doors turned = fifteen;
  // Index 3 lies among the seven held doors, which an adoption may not alter.
  turned.doors[3].closed_yaw_millidegrees = 5;
  EXPECT_FALSE(*check_inn_doors_root(seven, turned, true, entry("M-26", ids)));
  workday::Doors owned = fifteen;
  owned.doors.back().owner_cell = 3;
  EXPECT_FALSE(*check_inn_doors_root(seven, owned, true, entry("M-26", ids)));
  workday::Doors sixteen = fifteen;
  // The sixteenth door, id 40, is not listed in the entry.
  sixteen.doors.push_back(door(40, 0, 2));
  EXPECT_FALSE(*check_inn_doors_root(seven, sixteen, true, entry("M-26", ids)));
  workday::Doors v3 = seven;
  // The predecessor already has the V3 schema, so there is no step from V2 left for the adoption
  // to make.
  v3.schema = std::string(kDoorsSchemaV3);
  EXPECT_FALSE(*check_inn_doors_root(v3, fifteen, true, entry("M-26", ids)));
  EXPECT_FALSE(*check_inn_doors_root(seven, fifteen, true,
                                     selection_with(R"({"inn_doors":{"approval":"M-26"}})")));
}

Triangle tri(std::int32_t e, std::int32_t n, std::int32_t u) {
  return {{{e, n, u}, {e + 10, n, u}, {e, n + 10, u}}};
}

// Ranges count from the first appended floor and exclude their end. With two kept floors, [0,2]
// means floors 2 and 3, and [2,5] means floors 4, 5 and 6, which must lie on held solids.
TEST(TraversalRoots, ClimbAppendRanges) {
  const std::vector<Triangle> held{tri(0, 0, 5), tri(100, 0, 5), tri(200, 0, 5)};
  // Two kept floors, then five appended ones: two plain supports, three on held solids (one in
  // another point order).
  Triangle turned = tri(200, 0, 5);
  // Reversing the points keeps the triangle the same surface, so matching must not depend on point
  // order.
  std::swap(turned[0], turned[2]);
  const std::vector<Triangle> floors{tri(1, 1, 0), tri(2, 2, 0), tri(7, 7, 7), tri(8, 8, 8),
                                     tri(0, 0, 5), tri(100, 0, 5), turned};
  // The kept count is fixed at 2, and appended has to be set separately because the provenance
  // ranges are measured against it.
  const auto check = [&](std::string provenance, std::uint64_t appended, const std::vector<Triangle>& solids) {
    Selection s = selection_with(provenance);
    s.appended.floors = appended;
    return check_climb_append(solids, solids.size(), floors, floors.size(), 2, s).has_value();
  };
  const std::string a = R"({"append":"floors","appended":[0,2],"role":"support"})";
  const std::string b = R"({"append":"floors","appended":[2,5],"role":"support_and_solid"})";
  EXPECT_TRUE(check(array_of({a, b}), 5, held));
  // An empty range is allowed as long as the next one starts where it ends.
  EXPECT_TRUE(check(array_of({a, R"({"append":"floors","appended":[2,2],"role":"support"})", b}), 5, held));
  // Entries that do not append floors, and elements that are not objects, are skipped without
  // breaking the chain of ranges.
  EXPECT_TRUE(check(array_of({R"({"append":"solids"})", a, R"({"note":1})", "7", b}), 5, held));
  EXPECT_TRUE(check("[]", 0, held));
  EXPECT_TRUE(check(R"({"append":"floors"})", 0, held));
  EXPECT_FALSE(check("[]", 3, held));
  // Floor 2 of the appended ones is left uncovered between the ranges, so the chain is refused.
  // The cases below break the role's case, the integer form, the upper limit of 5 and the pair of
  // bounds.
  EXPECT_FALSE(check(array_of({a, R"({"append":"floors","appended":[3,5],"role":"support_and_solid"})"}), 5, held));
  EXPECT_FALSE(check(array_of({a, R"({"append":"floors","appended":[2,5],"role":"Support"})"}), 5, held));
  EXPECT_FALSE(check(array_of({a, R"({"append":"floors","appended":[2,5.0],"role":"support"})"}), 5, held));
  EXPECT_FALSE(check(array_of({a, R"({"append":"floors","appended":[2,6],"role":"support"})"}), 5, held));
  EXPECT_FALSE(check(array_of({a, R"({"append":"floors","appended":[2],"role":"support"})"}), 5, held));
  EXPECT_FALSE(check(array_of({a, b}), 5, {}));
  // The last solid sits at height 6 while the reversed floor is at 5, so points must agree in all
  // three coordinates.
  EXPECT_FALSE(check(array_of({a, b}), 5, {tri(0, 0, 5), tri(100, 0, 5), tri(200, 0, 6)}));

  // The range covers both appended floors, so the single appended solid is what makes this fail.
  // The check is called directly because the lambda above discards the error text.
  Selection solid = selection_with(array_of({a}));
  solid.appended.floors = 2;
  solid.appended.solids = 1;
  const auto refused = check_climb_append(held, held.size(), floors, floors.size(), 2, solid);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(), "climb era support is not over held solids");
  Selection withdrawn = selection_with(array_of({a}));
  withdrawn.appended.floors = 2;
  withdrawn.withdrawn.floors = {{0, 0}};
  EXPECT_FALSE(check_climb_append(held, held.size(), floors, floors.size(), 2, withdrawn).has_value());
}

// Covers sections that are absent or retained and adoptions that are refused; no adoption succeeds
// here.
TEST(TraversalRoots, NeedsAndTabletopOutsideAdoption) {
  EmbeddedDocuments documents(EmbeddedDocuments::compiled_texts());
  const Manifest none = base_manifest();
  Manifest needs = base_manifest();
  needs.needs.emplace();
  needs.needs->cup = pin("cup");
  EXPECT_TRUE(check_needs_root(none, none, false, selection_with("[]"), documents));
  EXPECT_TRUE(check_needs_root(needs, needs, false, selection_with("[]"), documents));
  // An unchanged section with the flag up and an entry present is refused: there is nothing left
  // to adopt.
  EXPECT_FALSE(check_needs_root(needs, needs, true, selection_with(R"([{"needs":{}}])"), documents));
  EXPECT_FALSE(check_needs_root(none, needs, true, selection_with("[]"), documents));
  // An adoption without a fields section.
  EXPECT_FALSE(check_needs_root(none, needs, true, selection_with(R"([{"needs":{"approval":"M-29"}}])"), documents));

  const Constants& constants = traversal_constants();
  Manifest table = base_manifest();
  table.tabletop.emplace();
  table.tabletop->chess = pin("chess");
  EXPECT_TRUE(check_tabletop_root(none, none, false, selection_with("[]"), constants, documents));
  EXPECT_TRUE(check_tabletop_root(table, table, false, selection_with("[]"), constants, documents));
  EXPECT_FALSE(check_tabletop_root(table, table, true, selection_with(R"([{"tabletop":{}}])"), constants, documents));
  EXPECT_FALSE(check_tabletop_root(none, table, true, selection_with("[]"), constants, documents));
  Manifest bare = none;
  // The predecessor already holds the bare table asset before the tabletop is adopted.
  bare.assets["tabletop.bare_table"] = pin("bare");
  EXPECT_FALSE(check_tabletop_root(bare, table, true, selection_with(R"([{"tabletop":{}}])"), constants, documents));
}

}  // namespace
}  // namespace kq::content::traversal
