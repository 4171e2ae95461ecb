/*
 * Builds reference content packs in memory, edits them, and checks what the hunt era step admits
 * and with which text it refuses. Most tests walk the whole chain from the pack's root, so the
 * expected text also shows which check was reached first. The scene comparison is tested apart
 * from the files: one loaded melee set serves as the old scene and an altered copy of it as the
 * new one. The last test hands the step its document bytes directly, in the array form. Each case
 * starts from a fresh pack or a fresh copy, so no edit reaches the next case.
 */
#include "kq/content/hunt/hunt_era.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kq/content/chain/content_closure.h"
#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/chain/era_test_support.h"
#include "kq/platform/temp_dir.h"
#include "tools/content-pack/hunt_pack.h"
#include "tools/content-pack/melee_pack.h"
#include "tools/content-pack/presentation_pack.h"

namespace kq::content::hunt {
namespace {

namespace pack = kq::content_pack;
using platform::testing::TempDir;
using content::testing::outcome;
using content::testing::walk;

// Returned by value, so a test may add an era or break a file without touching another test's
// pack.
pack::Pack melee_chain() { return pack::reference_melee_pack(); }

// Follows the reference pack through a real folder to the finished set. It holds the record fields
// against the pack they came from, so a record filled from the wrong era or file shows up here.
TEST(HuntEra, ReferenceChainIsAdmittedByTheClosure) {
  TempDir dir;
  pack::Pack built = melee_chain();
  // Taken before the hunt era is added, because adding it gives the pack a new root and so a new
  // identity. The old value is what the hunt record must name as its predecessor.
  const std::string melee = pack::pack_identity(built);
  pack::add_hunt_era(built);
  ASSERT_TRUE(pack::write_pack(dir.path(), built));
  const auto set = check_content_closure(dir / built.root);
  ASSERT_TRUE(set) << set.error().text();
  EXPECT_EQ(hex_text(set->current_identity), pack::pack_identity(built));
  const WorkdayPart& w = *set->workday;
  ASSERT_TRUE(w.hunt_part.has_value());
  const HuntPart& hunt = *w.hunt_part;
  // The newest era names the whole set: the hunt record and the set carry the same identity, while
  // the melee identity lives on only as the predecessor.
  EXPECT_EQ(hunt.identity, set->current_identity);
  EXPECT_EQ(hex_text(hunt.predecessor), melee);
  EXPECT_EQ(hunt.era_root, std::filesystem::canonical(dir.path()));
  EXPECT_EQ(hunt.era.seed, 11u);
  EXPECT_EQ(hunt.definitions.unit, 6u);
  // The record keeps the definitions as the exact file bytes, beside the parsed form checked
  // above.
  EXPECT_EQ(hunt.definitions_bytes, to_bytes(pack::find_file(built, "hunt/definitions.json")->bytes));
  // The record's digest and physical rows must be those of the scene now loaded, so a record that
  // still held the melee scene's rows would fail these two checks.
  EXPECT_EQ(hex_text(hunt.physical_digest), set->manifest.physical.sha256);
  EXPECT_EQ(hunt.physical, set->physical);
  // The hunt scene is the current scene; no link is added.
  EXPECT_EQ(set->manifest.schema, "velquor.v4.hunt-presentation/1");
  // 95000 is the east edge written in hunt/physical.json, so it shows that the hunt scene's rows
  // took the place of the old ones.
  EXPECT_EQ(set->physical.domain.east[1], 95000);
  // These counts would rise if the step began to append a link of its own.
  EXPECT_EQ(w.admitted_links.size(), 2u);
  EXPECT_EQ(w.ancestry_links.size(), 1u);
  // The hunt era's own digest must be among the records the workday part counts as loaded.
  EXPECT_TRUE(is_loaded_record_digest(w, set->current_identity));
}

// Gives the digest as hex text, the form in which pins in the JSON files hold it.
std::string sha256_hex(const std::string& bytes) { return hex_text(sha256_digest(as_bytes(bytes))); }

// The argument is one solid row of three points. The scene rule lets new rows follow the old ones,
// so the step admits it, and the count of one shows that the row reached the loaded set.
TEST(HuntEra, SceneMayAppendSolids) {
  TempDir dir;
  const pack::Pack built = pack::reference_hunt_pack("[[0,20000,0],[1000,20000,0],[0,20000,2000]]");
  ASSERT_TRUE(pack::write_pack(dir.path(), built));
  const auto set = check_content_closure(dir / built.root);
  ASSERT_TRUE(set) << set.error().text();
  EXPECT_EQ(set->physical.solids.size(), 1u);
}

// The pin of `path` in the root document declares `bytes` instead of the file's length.
void declare_bytes(pack::Pack& built, const std::string& path, std::uint64_t bytes) {
  // The path must be in the pack, since the result of the lookup is dereferenced at once.
  const pack::PackFile& file = *pack::find_file(built, path);
  std::string pin = pack::pin_json(file);
  std::string declared = pin;
  // The byte count is the last member of a pin, so everything from its key to the end is cut and
  // the closing brace is written again. A pin ending in "bytes":300} becomes one ending in
  // "bytes":8192}.
  declared.replace(declared.rfind("\"bytes\":"), std::string::npos, "\"bytes\":" + std::to_string(bytes) + "}");
  // The search text is the whole pin, so just the pin of this file changes, even where two pins
  // hold the same length. A failed assertion leaves this helper but not the calling test, which
  // still counts as failed.
  ASSERT_TRUE(pack::replace_in_file(built, built.root, pin, declared));
}

// Each case makes one kind of edit to the reference hunt pack and expects one text from the walk.
// A file replaced with put_file no longer fits the pin that names it, which gives "asset length".
// Edits made with replace_in_file get past the pins, so they reach the rules behind them.
TEST(HuntEra, StepRules) {
  struct Case {
    std::string name;
    std::function<void(pack::Pack&)> edit;
    std::string text;
  };
  // An empty path stands for the root document. The strings are captured by value because the
  // returned function runs later, in the loop, when the arguments are gone. The assertion makes a
  // case fail when its search text is no longer in the file, instead of quietly walking an
  // unedited pack.
  const auto in_file = [](std::string path, std::string from, std::string to) {
    return [=](pack::Pack& b) { ASSERT_TRUE(pack::replace_in_file(b, path == "" ? b.root : path, from, to)); };
  };
  // Relies on the era document being the last file of the pack. With every other file gone, a step
  // that opened one before judging the document would report a file error instead of the contract
  // text.
  const auto only_the_era = [](pack::Pack& b) { b.files.erase(b.files.begin(), b.files.end() - 1); };
  const std::string contract = "hunt era contract";
  const std::string policy = "hunt changed retained scene/body/physical policy";
  // The pin limits are tested in pairs, and the text tells on which side a size falls. A
  // definitions pin of 8192 bytes passes the contract and fails later, as the real file has
  // another length; 8193 is refused by the contract itself. The presentation pin has the same pair
  // at 1048576 and 1048577.
  const std::vector<Case> cases = {
      {"the reference era", [](pack::Pack&) {}, "admitted"},
      {"seed 0, before any file is read",
       [&](pack::Pack& b) {
         // The seed must not be zero. The largest 64-bit value is admitted in a later case, so
         // zero is the one end of the range that is refused.
         in_file("", "\"seed\":11", "\"seed\":0")(b);
         only_the_era(b);
       },
       contract},
      {"not for qualification, before any file is read",
       [&](pack::Pack& b) {
         // The flag must be true for this step. The native adoption flag beside it may take either
         // value, as the next case shows.
         in_file("", "\"qualification_only\":true", "\"qualification_only\":false")(b);
         only_the_era(b);
       },
       contract},
      {"native adoption", in_file("", "\"native_adoption\":false", "\"native_adoption\":true"), "admitted"},
      {"the largest seed", in_file("", "\"seed\":11", "\"seed\":18446744073709551615"), "admitted"},
      {"definitions pin of 8192 bytes", [](pack::Pack& b) { declare_bytes(b, "hunt/definitions.json", 8192); },
       "asset length"},
      {"definitions pin of 8193 bytes", [](pack::Pack& b) { declare_bytes(b, "hunt/definitions.json", 8193); },
       contract},
      {"presentation pin of 1048576 bytes",
       [](pack::Pack& b) { declare_bytes(b, "hunt-presentation.json", 1048576); }, "asset length"},
      {"presentation pin of 1048577 bytes",
       [](pack::Pack& b) { declare_bytes(b, "hunt-presentation.json", 1048577); }, contract},
      {"an undeclared member", in_file("", "{\"schema\"", "{\"x\":1,\"schema\""),
       "unknown field `x`, expected one of `schema`, `predecessor`, `presentation`, `definitions`, "
       "`hare_model`, `hare_motion`, `meat_model`, `qualification_only`, `native_adoption`, `seed` at line 1 column 4"},
      {"a predecessor that fails its pin", [](pack::Pack& b) { pack::put_file(b, "melee-era.json", "changed"); },
       "asset length"},
      {"the predecessor is loaded before the definitions",
       [](pack::Pack& b) {
         pack::put_file(b, "content.json", "changed");
         pack::put_file(b, "hunt/definitions.json", "changed");
       },
       "asset length"},
      {"definitions that break a rule",
       in_file("hunt/definitions.json", "Meadow hare (test encounter)", "Meadow hare"),
       "hunt authored mechanic identity"},
      {"a hare motion that fails its pin", [](pack::Pack& b) { pack::put_file(b, "hunt/hare_motion.bin", "x"); },
       "asset length"},
      {"a presentation that is not a manifest", in_file("hunt-presentation.json", "\"scene\":\"hunt\",", ""),
       "missing field `scene` at line 1 column 15340"},
      {"a presentation of another contract",
       in_file("hunt-presentation.json", "hunt-presentation/1", "workday-presentation/1"),
       "unsupported presentation contract"},
      {"a scene file that fails its pin", [](pack::Pack& b) { pack::put_file(b, "workday/door.bin", "x"); },
       "asset length"},
      // The scene, through the step.
      {"an asset moved with its content",
       [](pack::Pack& b) {
         // The same bytes under a new path: the pin keeps its digest and length, and the
         // comparison of assets looks at those and not at the path.
         pack::put_file(b, "hunt/door.bin", pack::find_file(b, "workday/door.bin")->bytes);
         ASSERT_TRUE(pack::replace_in_file(b, "hunt-presentation.json", "\"workday/door.bin\"", "\"hunt/door.bin\""));
       },
       "admitted"},
      {"an asset of other content",
       [](pack::Pack& b) {
         // The old digest is worked out from the file so that it can be found in the presentation
         // and exchanged below. The pin's byte count is left alone, so the digest is what tells
         // the new content from the old.
         const std::string old_digest = sha256_hex(pack::find_file(b, "workday/door.bin")->bytes);
         const std::string other = pack::model_bytes(41, 64);
         pack::put_file(b, "hunt/door.bin", other);
         ASSERT_TRUE(pack::replace_in_file(b, "hunt-presentation.json", "\"workday/door.bin\"", "\"hunt/door.bin\""));
         ASSERT_TRUE(pack::replace_in_file(b, "hunt-presentation.json", old_digest, sha256_hex(other)));
       },
       policy},
      {"a placement moved", in_file("hunt-presentation.json", "\"position\":[2,0,-25]", "\"position\":[2,0,-24]"),
       policy},
      {"a placement appended",
       in_file("hunt-presentation.json", "}]", "},{\"id\":\"hare_den\",\"asset\":\"door\",\"position\":[87,42,-41],"
                                              "\"yaw\":0,\"scale\":[1,1,1]}]"),
       "admitted"},
      {"a placement appended without a name",
       in_file("hunt-presentation.json", "}]", "},{\"asset\":\"door\",\"position\":[87,42,-41],"
                                              "\"yaw\":0,\"scale\":[1,1,1]}]"),
       policy},
      {"a placement appended under a name in use",
       in_file("hunt-presentation.json", "}]", "},{\"id\":\"door_2\",\"asset\":\"door\",\"position\":[87,42,-41],"
                                              "\"yaw\":0,\"scale\":[1,1,1]}]"),
       policy},
      // Inside the scene.
      {"ranges on the domain's edge",
       [](pack::Pack& b) {
         // The hunt reaches east as far as 93000. With the domain's edge at 93000 the hunt still
         // lies inside, so the edge itself belongs to the domain. The scene point at 95000 moves
         // with the edge, as it would otherwise lie outside the smaller domain.
         ASSERT_TRUE(pack::replace_in_file(b, "hunt/physical.json", "[-5000,95000]", "[-5000,93000]"));
         ASSERT_TRUE(pack::replace_in_file(b, "hunt/physical.json", "[95000,30000,42000]", "[93000,30000,42000]"));
       },
       "admitted"},
      {"ranges past the domain",
       [](pack::Pack& b) {
         // One unit less than the case above, 92999 against 93000, and the hunt no longer fits.
         ASSERT_TRUE(pack::replace_in_file(b, "hunt/physical.json", "[-5000,95000]", "[-5000,92999]"));
         ASSERT_TRUE(pack::replace_in_file(b, "hunt/physical.json", "[95000,30000,42000]", "[92999,30000,42000]"));
       },
       "hunt outside admitted scene"},
  };
  // The edit comes after the hunt era is added, because most cases change files that only then
  // exist.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pack::Pack built = melee_chain();
    pack::add_hunt_era(built);
    c.edit(built);
    EXPECT_EQ(walk(built), c.text);
  }
}

// Checks what may lie directly beneath a hunt era. A chain with no workday part and one whose
// newest era is not the melee era are refused with different texts, and a second hunt era falls
// under the latter.
TEST(HuntEra, OrderRules) {
  struct Case {
    std::string name;
    std::function<pack::Pack()> build;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"above the melee era", melee_chain, "admitted"},
      {"above the workday era", [] { return pack::reference_workday_pack(); }, "hunt requires exact melee predecessor"},
      {"above an equipment era",
       [] {
         pack::Pack built = pack::reference_workday_pack();
         // The workday files stay for the scene; the chain ends below the workday era.
         built.root = "equipment-2.json";
         // Taking the file out leaves no workday era in the pack, while the scene files it used
         // stay available to the hunt presentation.
         std::erase_if(built.files, [](const pack::PackFile& f) { return f.path == "workday-era.json"; });
         return built;
       },
       "hunt requires workday"},
      {"above a hunt era",
       [] {
         // This pack already ends in a hunt era, so the one added in the loop becomes the second
         // of its chain.
         pack::Pack built = melee_chain();
         pack::add_hunt_era(built);
         return built;
       },
       "hunt requires exact melee predecessor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pack::Pack built = c.build();
    // The added era gets a file name of its own, so that it does not share a path with a hunt era
    // the pack already holds.
    pack::add_hunt_era(built, "hunt-era-top.json");
    EXPECT_EQ(walk(built), c.text);
  }
}

// Calls the comparison directly with sets changed in memory, which reaches members that are
// awkward to alter through files and pins. The old set is a real one, loaded from the melee chain.
TEST(HuntEra, CompareHuntScene) {
  TempDir dir;
  const pack::Pack built = melee_chain();
  ASSERT_TRUE(pack::write_pack(dir.path(), built));
  const auto loaded = check_content_era(dir / built.root, 0, false);
  ASSERT_TRUE(loaded) << loaded.error().text();
  const ContentSet& before = *loaded;
  struct Case {
    const char* name;
    std::function<void(ContentSet&)> change;
    const char* text;
  };
  const char* policy = "hunt changed retained scene/body/physical policy";
  // Flipping the lowest bit of one digest character gives another digest of the same length. Moved
  // files pass, since a pin is compared by content and length. A yaw of -0.0F is refused although
  // it equals 0.0F as a float, so placements cannot be compared here with plain float equality.
  const std::vector<Case> cases = {
      {"the same scene", [](ContentSet&) {}, "ok"},
      {"body moved", [](ContentSet& s) { s.manifest.body.path = "elsewhere/body.bin"; }, "ok"},
      {"body of other content", [](ContentSet& s) { s.manifest.body.sha256[0] ^= 1; }, policy},
      {"body of other length", [](ContentSet& s) { s.manifest.body.bytes += 1; }, policy},
      {"motion moved", [](ContentSet& s) { s.manifest.motion.path = "elsewhere/motion.bin"; }, "ok"},
      {"motion of other content", [](ContentSet& s) { s.manifest.motion.sha256[1] ^= 1; }, policy},
      {"another fit", [](ContentSet& s) { s.manifest.fit = "female_adult_thin"; }, policy},
      {"other joints", [](ContentSet& s) { s.manifest.joints = 55; }, policy},
      {"clips in another order", [](ContentSet& s) { std::swap(s.manifest.clips[0], s.manifest.clips[1]); }, policy},
      {"another body vertex limit", [](ContentSet& s) { s.manifest.body_vertex_limit += 1; }, policy},
      {"an asset added", [](ContentSet& s) { s.manifest.assets["hare"] = s.manifest.assets.begin()->second; }, "ok"},
      {"an asset dropped", [](ContentSet& s) { s.manifest.assets.clear(); }, policy},
      {"an asset moved", [](ContentSet& s) { s.manifest.assets.begin()->second.path = "x.bin"; }, "ok"},
      {"a placement dropped", [](ContentSet& s) { s.manifest.placements.pop_back(); }, policy},
      {"placements reordered",
       [](ContentSet& s) { std::swap(s.manifest.placements[0], s.manifest.placements[1]); }, policy},
      {"a placement turned", [](ContentSet& s) { s.manifest.placements[3].yaw = 0.5F; }, policy},
      {"a placement turned by negative zero", [](ContentSet& s) { s.manifest.placements[3].yaw = -0.0F; }, policy},
      {"a placement appended",
       [](ContentSet& s) {
         // The copy needs a new name, because a scene that uses one placement name twice is
         // refused even when the old placements come first and unchanged.
         s.manifest.placements.push_back(s.manifest.placements[0]);
         s.manifest.placements.back().id = "hare_den";
       },
       "ok"},
      {"a body dimension", [](ContentSet& s) { s.physical.body.drop_mm += 1; }, policy},
      {"another spawn", [](ContentSet& s) { s.physical.spawn[2] = 1; }, policy},
      {"another walk", [](ContentSet& s) { s.physical.walk_mm_s += 1; }, policy},
      {"another turn", [](ContentSet& s) { s.physical.turn_millidegrees_s += 1; }, policy},
      {"another held expiry", [](ContentSet& s) { s.physical.held_expiry_ticks += 1; }, policy},
      {"a floor appended", [](ContentSet& s) { s.physical.floors.push_back(s.physical.floors[0]); }, "ok"},
      {"a floor moved", [](ContentSet& s) { s.physical.floors[0][0][2] = 1; }, policy},
      {"a floor dropped", [](ContentSet& s) { s.physical.floors.clear(); }, policy},
      {"a floor put before the old ones",
       [](ContentSet& s) {
         // The old rows are all still present but one place further on. The new first row gets
         // another coordinate, so that it cannot pass for the old first row.
         auto floor = s.physical.floors[0];
         floor[0][0] = 7;
         s.physical.floors.insert(s.physical.floors.begin(), floor);
       },
       policy},
      {"a solid appended", [](ContentSet& s) { s.physical.solids.push_back(s.physical.floors[0]); }, "ok"},
      {"the domain grown", [](ContentSet& s) { s.physical.domain = {{-6000, 6000}, {-6000, 40000}}; }, "ok"},
      {"the west edge moved in", [](ContentSet& s) { s.physical.domain.east[0] += 1; }, policy},
      {"the east edge moved in", [](ContentSet& s) { s.physical.domain.east[1] -= 1; }, policy},
      {"the south edge moved in", [](ContentSet& s) { s.physical.domain.north[0] += 1; }, policy},
      {"the north edge moved in", [](ContentSet& s) { s.physical.domain.north[1] -= 1; }, policy},
      {"not compared: scene, schema and physical pin",
       [](ContentSet& s) {
         // These members belong to the new scene and may differ. The comparison looks at the
         // physical rows themselves, not at the pin or schema of the file that held them.
         s.manifest.scene = "hunt";
         s.manifest.schema = "velquor.v4.hunt-presentation/1";
         s.manifest.physical.sha256[0] ^= 1;
         s.physical.schema = "velquor.v4.physical/3";
       },
       "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A full copy for each case, so the old set stays as it was loaded.
    ContentSet after = before;
    c.change(after);
    const Status status = compare_hunt_scene(before, after);
    EXPECT_EQ(status ? std::string("ok") : status.error().text(), c.text);
  }
}

// A struct document may also be written as an array of its members. The step must read that form
// like the object form, and must still refuse whatever follows the last member.
TEST(HuntEra, ArrayFormReadByTheStep) {
  TempDir dir;
  pack::Pack built = melee_chain();
  pack::add_hunt_era(built);
  ASSERT_TRUE(pack::write_pack(dir.path(), built));
  const json::Value object = *json::parse_value(pack::find_file(built, built.root)->bytes);
  std::string document = "[";
  // An array has no keys, so its elements are matched by position. These names must stay in the
  // order of the era's field list.
  for (const char* name : {"schema", "predecessor", "presentation", "definitions", "hare_model", "hare_motion",
                           "meat_model", "qualification_only", "native_adoption", "seed"}) {
    // The text starts as a single bracket, so a length above one means that an element was already
    // written.
    if (document.size() > 1) document += ',';
    json::append_value(document, *object.find(name));
  }
  // The bytes come with the call; the path tells the step in which folder to look for the pinned
  // files.
  EXPECT_EQ(outcome(check_hunt_era(dir / "era.json", to_bytes(document + "]"), 0, false)), "admitted");
  // The column is that of the character after the surplus comma. If the text so far had 10
  // characters, the comma would be column 11 and the reported 1 column 12.
  EXPECT_EQ(outcome(check_hunt_era(dir / "era.json", to_bytes(document + ",1]"), 0, false)),
            "trailing characters at line 1 column " + std::to_string(document.size() + 2));
  // A bare file name has an empty parent path, which leaves the step without a folder for its
  // pins.
  EXPECT_EQ(outcome(check_hunt_era("era.json", to_bytes(document + "]"), 0, false)), "hunt parent");
  // The dispatcher never hands this step another schema; a direct call is refused.
  document.replace(document.find("hunt-era/1"), 10, "hunt-era/2");
  EXPECT_EQ(outcome(check_hunt_era(dir / "era.json", to_bytes(document + "]"), 0, false)), "hunt era contract");
}

}  // namespace
}  // namespace kq::content::hunt
