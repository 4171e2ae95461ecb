/*
 * Tests the contract checks against real packs written to temporary directories. A fixture writes
 * a pack once and reads its manifest back; each case then edits a copy of that record and compares
 * the outcome, either "admitted" or the exact error text, with the expected one. Because the first
 * failure wins, many cases break two things at once to pin down the order of the checks. A second
 * fixture carries all the art sections, whose files must be in the pack as well.
 */
#include "kq/content/manifest/presentation_contracts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "kq/content/chain/content_closure.h"
#include "kq/platform/temp_dir.h"
#include "tools/content-pack/art_pack.h"
#include "tools/content-pack/content_pack.h"

namespace kq::content {
namespace {

// A rest section that passes its own check, so the outcome of a case depends only on the `bank`
// pin passed in. The fit key must be the one the contract demands of the manifest.
rest_art::Art sound_rest(const FilePin& bank) {
  rest_art::Art art;
  art.schema = "velquor.v4.rest-art/1";
  art.clips = {"SitDown", "Sit", "StandUp", "LieDown", "Sleep", "GetUp"};
  art.fits["male_adult_thin"] = {bank, {0, 0, 100}, {-900, 0, 0}};
  return art;
}

namespace pack = kq::content_pack;
using platform::testing::TempDir;

// A pack whose scene has `assets` model files; the manifest is read back so that each case can
// change the record before the contract check.
class ContractFixture {
 public:
  explicit ContractFixture(int assets = 1) {
    pack::ManifestParts parts;
    std::string map = "{";
    for (int i = 0; i < assets; ++i) {
      // The first argument differs for each asset, 10 for the first and 11 for the second. Names
      // run a0, a1 and so on, which is why placed() can rely on "a0".
      pack::PackFile file{"models/asset" + std::to_string(i) + ".bin", pack::model_bytes(10 + i, 64)};
      files_.push_back(file);
      // The comma goes before each entry but the first, so two assets give {"a0":…,"a1":…} once
      // the closing brace is added.
      map += (i ? "," : "") + std::string("\"a") + std::to_string(i) + "\":" + pack::pin_json(file);
    }
    parts.assets = map + "}";
    built_ = pack::pack_with(pack::smallest_physical(), parts);
    // Inserted at the front so that the manifest stays the last file; the constructor and the root
    // step test both fetch it with back().
    built_.files.insert(built_.files.begin(), files_.begin(), files_.end());
    EXPECT_TRUE(pack::write_pack(dir_.path(), built_));
    manifest_ = *read_content_manifest(built_.files.back().bytes);
  }

  // Works on a copy, so cases can share one fixture without seeing each other's edits. The files
  // on disk stay as written, which means that a changed pin no longer matches its file.
  std::string check(const std::function<void(Manifest&)>& change, std::string_view schema = "velquor.v4.content/1",
                    std::uint64_t asset_limit = 32, std::optional<std::uint64_t> placement_limit = std::nullopt) {
    Manifest manifest = manifest_;
    // The schema is set before the edit runs, so a case can overwrite it and make the manifest
    // disagree with the schema the check expects.
    manifest.schema = std::string(schema);
    change(manifest);
    const auto set = check_presentation_contracts(dir_.path(), std::move(manifest), Digest{}, asset_limit,
                                                  placement_limit, schema);
    return set ? "admitted" : set.error().text();
  }

  const TempDir& dir() const { return dir_; }
  const pack::Pack& built() const { return built_; }

 private:
  TempDir dir_;
  std::vector<pack::PackFile> files_;
  pack::Pack built_;
  Manifest manifest_;
};

// The smallest placement that passes. The scale has to be given, since the struct's default of
// zero lies below the lower bound of 0.001.
Placement placed(std::string asset = "a0") {
  return {std::nullopt, std::move(asset), {0, 0, 0}, 0, {1, 1, 1}, std::nullopt};
}

// Identical placements without ids are fine here: only their number matters to the limit.
void place(Manifest& m, std::size_t count) { m.placements.assign(count, placed()); }

TEST(PresentationContracts, LimitsByContract) {
  ContractFixture f;
  constexpr std::string_view kExpedition = "velquor.v4.expedition-presentation/1";
  // Each limit is met exactly and then passed by one where both sides are tested: 64 and 65 for
  // the root, 2075 and 2076 for an expedition.
  EXPECT_EQ(f.check([](Manifest& m) { place(m, 64); }), "admitted");
  EXPECT_EQ(f.check([](Manifest& m) { place(m, 65); }), "unsupported presentation contract");
  EXPECT_EQ(f.check([](Manifest& m) { place(m, 2075); }, kExpedition), "admitted");
  EXPECT_EQ(f.check([](Manifest& m) { place(m, 2076); }, kExpedition), "unsupported presentation contract");
  // The explicit limit lifts the count over the schema's 2075. The asset limit of 271 has no
  // effect with the fixture's single asset.
  EXPECT_EQ(f.check([](Manifest& m) { place(m, 2211); }, kExpedition, 271, 2211), "admitted");
  // Version 1 of this schema has no limit of its own and gets the default of 64, while version 2
  // below takes 128.
  EXPECT_EQ(f.check([](Manifest& m) { place(m, 65); }, "velquor.v4.workday-presentation/1"),
            "unsupported presentation contract");
  EXPECT_EQ(f.check([](Manifest& m) { place(m, 128); }, "velquor.v4.workday-presentation/2"), "admitted");
  EXPECT_EQ(f.check([](Manifest& m) { place(m, 161); }, "velquor.v4.hunt-presentation/1"),
            "unsupported presentation contract");
  EXPECT_EQ(f.check([](Manifest& m) { m.schema = "velquor.v4.content/2"; }), "unsupported presentation contract");
  EXPECT_EQ(f.check([](Manifest& m) { m.fit = "male_adult"; }), "unsupported presentation contract");
  EXPECT_EQ(f.check([](Manifest& m) { m.joints = 53; }), "unsupported presentation contract");
  EXPECT_EQ(f.check([](Manifest& m) { m.body_vertex_limit = 200000; }), "admitted");
  EXPECT_EQ(f.check([](Manifest& m) { m.body_vertex_limit = 200001; }), "unsupported presentation contract");
  // Pads the 13 clips to 17, one over the first cap, so the refusal comes from the opening check
  // and not from the clip closure.
  EXPECT_EQ(f.check([](Manifest& m) { m.clips.resize(17, "Idle"); }), "unsupported presentation contract");
}

TEST(PresentationContracts, ClipsAssetsAndPlacementValues) {
  ContractFixture f;
  // The nearest floats above the bounds, about 1000.00006 and 1150.0001, show that the bounds are
  // inclusive and leave no slack.
  const float after_1000 = std::nextafter(1000.0f, 2000.0f);
  const float after_1150 = std::nextafter(1150.0f, 2000.0f);
  constexpr std::string_view kExpedition = "velquor.v4.expedition-presentation/1";
  // One row of the table: an edit, the schema it is checked under, and the full text expected,
  // "admitted" for success.
  struct Case {
    const char* name;
    std::function<void(Manifest&)> change;
    std::string_view schema;
    const char* text;
  };
  // Turns an edit of a placement into an edit of a manifest that holds just that placement. `edit`
  // is captured by value because the returned function is stored in the table and outlives this
  // call.
  const auto on_first = [](std::function<void(Placement&)> edit) {
    return [edit](Manifest& m) {
      m.placements = {placed()};
      edit(m.placements[0]);
    };
  };
  // Rows come in pairs where a bound is tested, the last accepted value beside the first refused
  // one. The same position just past 1000 is refused at the root and admitted in an expedition,
  // which shows that the schema picks the bound. The default-made art sections are enough for the
  // refusals, since none of them passes its own check.
  const std::vector<Case> cases = {
      {"14 clips", [](Manifest& m) { m.clips.push_back("Extra"); }, "velquor.v4.content/1",
       "presentation values/clip closure"},
      {"16 clips", [](Manifest& m) { m.clips.resize(16, "Idle"); }, "velquor.v4.content/1",
       "presentation values/clip closure"},
      {"clips reversed", [](Manifest& m) { std::reverse(m.clips.begin(), m.clips.end()); }, "velquor.v4.content/1",
       "admitted"},
      {"Idle twice and PivotRight missing", [](Manifest& m) { m.clips.back() = "Idle"; }, "velquor.v4.content/1",
       "presentation values/clip closure"},
      {"unknown asset", on_first([](Placement& p) { p.asset = "zz"; }), "velquor.v4.content/1",
       "presentation values/clip closure"},
      {"position 1000", on_first([](Placement& p) { p.position = {1000, -1000, 0}; }), "velquor.v4.content/1",
       "admitted"},
      {"position past 1000", on_first([&](Placement& p) { p.position[2] = after_1000; }), "velquor.v4.content/1",
       "presentation values/clip closure"},
      {"position past 1000 in an expedition", on_first([&](Placement& p) { p.position[2] = after_1000; }),
       kExpedition, "admitted"},
      {"position 1150 in an expedition", on_first([](Placement& p) { p.position[0] = -1150; }), kExpedition,
       "admitted"},
      {"position past 1150 in an expedition", on_first([&](Placement& p) { p.position[0] = after_1150; }),
       kExpedition, "presentation values/clip closure"},
      {"position NaN", on_first([](Placement& p) { p.position[1] = NAN; }), "velquor.v4.content/1",
       "presentation values/clip closure"},
      {"scale bounds", on_first([](Placement& p) { p.scale = {0.001f, 100.0f, 1.0f}; }), "velquor.v4.content/1",
       "admitted"},
      {"scale 0", on_first([](Placement& p) { p.scale[0] = 0; }), "velquor.v4.content/1",
       "presentation values/clip closure"},
      {"scale negative", on_first([](Placement& p) { p.scale[1] = -1; }), "velquor.v4.content/1",
       "presentation values/clip closure"},
      {"scale infinite", on_first([](Placement& p) { p.scale[2] = INFINITY; }), "velquor.v4.content/1",
       "presentation values/clip closure"},
      {"yaw 1e30", on_first([](Placement& p) { p.yaw = 1e30f; }), "velquor.v4.content/1", "admitted"},
      {"yaw NaN", on_first([](Placement& p) { p.yaw = NAN; }), "velquor.v4.content/1",
       "presentation values/clip closure"},
      {"empty render faces", on_first([](Placement& p) { p.render_faces.emplace(); }), "velquor.v4.content/1",
       "presentation values/clip closure"},
      {"broken render faces", on_first([](Placement& p) { p.render_faces = {{SourceFaces{0, 0, 0, {{5, 4}}}}}; }),
       "velquor.v4.content/1", "presentation values/clip closure"},
      {"good render faces", on_first([](Placement& p) { p.render_faces = {{SourceFaces{0, 0, 0, {{4, 5}}}}}; }),
       "velquor.v4.content/1", "admitted"},
      {"rest section", [](Manifest& m) { m.rest.emplace(); }, "velquor.v4.content/1",
       "rest art outside a traversal scene"},
      {"bow and books", [](Manifest& m) {
         // Books is filled first, yet bow is reported: the order comes from the checker. Neither
         // section is valid, but under the root schema their contents are never looked at.
         m.books.emplace();
         m.bow.emplace();
       }, "velquor.v4.content/1", "bow art outside a traversal scene"},
      {"fields section in an expedition", [](Manifest& m) { m.fields.emplace(); }, kExpedition,
       "fields art contract"},
      {"broken bow in an expedition", [](Manifest& m) { m.bow.emplace(); }, kExpedition, "bow art contract"},
      {"broken rest comes before needs",
       [](Manifest& m) {
         // Both sections are broken, so the text shows which one is checked first.
         m.rest.emplace();
         m.needs.emplace();
       },
       kExpedition, "rest art contract"},
      {"sound rest section in an expedition, its bank a file of the pack",
       [](Manifest& m) { m.rest = sound_rest(m.assets.begin()->second); }, kExpedition, "admitted"},
      {"the rest bank is verified as a pin",
       [](Manifest& m) {
         // Only this copy of the pin is one byte too long. The scene's own pin for the same file
         // still matches, so the failure must come from the art pins, which are verified after the
         // scene's.
         FilePin bank = m.assets.begin()->second;
         bank.bytes += 1;
         m.rest = sound_rest(bank);
       },
       kExpedition, "asset length"},
      {"asset and motion both wrong: the asset is reported",
       [](Manifest& m) {
         // The two faults give different texts, length for the asset and hash for the motion, so
         // the result tells which pin was reached first.
         m.assets.begin()->second.bytes += 1;
         m.motion.sha256 = std::string(64, '0');
       },
       "velquor.v4.content/1", "asset length"},
      {"motion wrong", [](Manifest& m) { m.motion.sha256 = std::string(64, '0'); }, "velquor.v4.content/1",
       "asset hash"},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, as all rows share the one expectation below.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(f.check(c.change, c.schema), c.text);
  }
}

TEST(PresentationContracts, AssetLimitAfterThePhysicalRecord) {
  // One asset more than the default limit of 32, each with its own file, so that nothing but the
  // count is wrong.
  ContractFixture f(33);
  EXPECT_EQ(f.check([](Manifest&) {}), "presentation values/clip closure");
  // A broken physical pin is found first.
  EXPECT_EQ(f.check([](Manifest& m) { m.physical.bytes += 1; }), "asset length");
  // The same manifest passes once the limit is 33, which confirms that the count alone caused the
  // first refusal.
  EXPECT_EQ(f.check([](Manifest&) {}, "velquor.v4.content/1", 33), "admitted");
}

TEST(PresentationContracts, RootStepNeedsAParentAndReadsFirst) {
  ContractFixture f;
  const std::string& bytes = f.built().files.back().bytes;
  // A bare file name has no parent directory, so the text parses and the path then fails.
  const auto relative = check_content_manifest("content.json", to_bytes(bytes));
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error().text(), "manifest parent");
  // The path is the same unusable one, but the reader's error appears, so parsing must come first.
  const auto unreadable = check_content_manifest("content.json", to_bytes("[]"));
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(unreadable.error().text().starts_with("invalid length 0")) << unreadable.error().text();
  const auto set = check_content_manifest(f.dir() / "content.json", to_bytes(bytes));
  ASSERT_TRUE(set) << set.error().text();
  // The identity is the digest of exactly the bytes passed in.
  EXPECT_EQ(set->current_identity, sha256_digest(as_bytes(bytes)));
}

// An expedition scene with every reference art section, their files in the pack.
class ReferenceArtScene {
 public:
  ReferenceArtScene() {
    // Gathers the art files while the helpers below produce the JSON that pins them. It must be
    // complete before its files are copied into the built pack.
    pack::Pack art;
    pack::ManifestParts parts;
    // The inner quotes are needed because the parts are raw JSON fragments, like the braces and
    // brackets added around the next two.
    parts.schema = "\"velquor.v4.expedition-presentation/1\"";
    parts.assets = "{" + pack::reference_scene_art_assets(art) + "}";
    parts.placements = "[" + pack::reference_table_placements() + "]";
    parts.extra = pack::reference_art_sections(art);
    pack::Pack built = pack::pack_with(pack::smallest_physical(), parts);
    // The art files go in front so that back() below is still the manifest.
    built.files.insert(built.files.begin(), art.files.begin(), art.files.end());
    EXPECT_TRUE(pack::write_pack(dir_.path(), built));
    const auto manifest = read_content_manifest(built.files.back().bytes);
    EXPECT_TRUE(manifest) << manifest.error().text();
    manifest_ = *manifest;
  }

  // Unlike the other fixture's check, this one leaves the schema alone: the manifest was written
  // as an expedition. The default placement limit applies.
  std::string check(const std::function<void(Manifest&)>& change) {
    Manifest manifest = manifest_;
    change(manifest);
    const auto set = check_presentation_contracts(dir_.path(), std::move(manifest), Digest{}, 32,
                                                  std::nullopt, "velquor.v4.expedition-presentation/1");
    return set ? "admitted" : set.error().text();
  }

  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  Manifest manifest_;
};

TEST(PresentationContracts, ReferenceArtSectionsAdmittedWithTheirFiles) {
  ReferenceArtScene scene;
  EXPECT_EQ(scene.check([](Manifest&) {}), "admitted");
  EXPECT_EQ(scene.check([](Manifest& m) {
    // Guards the case above against passing for nothing: a missing section is skipped by the
    // checker, so a scene without art would be admitted too.
    ASSERT_TRUE(m.bow && m.rest && m.fishing && m.fields && m.jory && m.needs && m.tabletop && m.books);
  }), "admitted");
  // The value checks run earlier and still pass, so no placement uses this asset; only the fields
  // section refers to it.
  EXPECT_EQ(scene.check([](Manifest& m) { m.assets.erase("furlong:crop_plot"); }), "fields art plot asset");
  // A broken fields section is reported before the plot asset, and needs before tabletop.
  EXPECT_EQ(scene.check([](Manifest& m) {
    m.assets.erase("furlong:crop_plot");
    m.fields->pours.clear();
  }), "fields art contract");
  EXPECT_EQ(scene.check([](Manifest& m) {
    // Two neighbouring sections are broken together, and the earlier one in the checker's order is
    // reported. The next case does the same for tabletop and books.
    m.needs->ticks = 1;
    m.tabletop->schema.clear();
  }), "needs art contract");
  EXPECT_EQ(scene.check([](Manifest& m) {
    m.tabletop->schema.clear();
    m.books->schema.clear();
  }), "tabletop art contract");
  // The books check names the part that failed, where the cases above get a section's general
  // text.
  EXPECT_EQ(scene.check([](Manifest& m) { m.books->ink.texcoord = 1; }), "books art ink");
  // The digests compiled in are those of the files the builder writes: a file changed on disk
  // is found when the pins are verified.
  std::string quill(2457632, 'q');
  ASSERT_TRUE(pack::write_pack(scene.dir().path(), {{{"art/books/quill.bin", quill}}, ""}));
  EXPECT_EQ(scene.check([](Manifest&) {}), "asset hash");
}

}  // namespace
}  // namespace kq::content
