/*
 * Runs the captain era step on packs written to a temporary directory. Fixture builds the pack and
 * supplies the admitted selections and a walk that returns a hand-made ContentSet, recording its
 * arguments through g_walk. Tests damage files on disk or edit that set, then check the result.
 * The last test walks a chain of fitted and hunt eras instead, to measure depth.
 */
#include "kq/content/captain/captain_era.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kq/content/captain/captain_halving.h"
#include "kq/content/captain/captain_test_support.h"
#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/fitted/fitted_test_support.h"
#include "kq/platform/temp_dir.h"
#include "tools/content-pack/captain_pack.h"
#include "tools/content-pack/fitted_pack.h"

namespace kq::content::captain {
namespace {

namespace pack = kq::content_pack;
using platform::testing::TempDir;
using testing::outcome;

constexpr const char* kEra = "captain-era.json";
constexpr const char* kPredecessor = "previous/manifest.json";

// A stand-in for the 732-byte grounded defeat descriptor below the captain.
std::string predecessor_text() {
  // The spaces go before the final newline, so the JSON value stays the same while the length
  // reaches the pinned size. They do change the digest, which is why the file and its digest are
  // both taken from this function.
  std::string text = "{\"schema\":\"velquor.v4.grounded-defeat-presentation/1\"}\n";
  text.insert(text.size() - 1, pack::kCaptainPredecessorBytes - text.size(), ' ');
  return text;
}

Digest digest_of(std::string_view text) { return sha256_digest(as_bytes(text)); }

const std::string kPhysical = hex_text(digest_of("the Old Warrens physical record"));

pack::CaptainBase test_base() { return {hex_text(digest_of(predecessor_text())), kPhysical}; }

// The set the stand-in walk hands back, as the grounded defeat scene of the Old Warrens leaves
// it: its identity is the predecessor's digest, an era record of that identity pins the scene's
// physical record, and the grounded defeat part is present.
ContentSet scene_set() {
  ContentSet set;
  set.current_identity = digest_of(predecessor_text());
  set.manifest.physical.sha256 = kPhysical;
  // Wide enough for the builder's route, which also fits within east -41000 to 112000 and north
  // -2300 to 32000.
  set.physical.domain.east = {-50000, 120000};
  set.physical.domain.north = {-5000, 40000};
  WorkdayPart& w = set.workday.emplace();
  EraRecord record;
  record.identity = set.current_identity;
  record.pin = *parse_identity_digest(kPhysical);
  w.era_records.push_back(std::move(record));
  w.grounded_defeat_part.emplace();
  return set;
}

// What the stand-in walk saw and gives.
struct Walk {
  std::function<void(ContentSet&)> change = [](ContentSet&) {};
  std::string bytes;
  // The depth arrives as an unsigned byte, so -1 can only mean that the walk has not run.
  int depth = -1;
  bool full_load = false;
};
// The walk has no parameter for the test's state, so it finds the current fixture's Walk here.
// Only one Fixture may be alive at a time: a second would take over the pointer, and the
// destruction of either would clear it for both.
Walk* g_walk = nullptr;

Result<ContentSet> stand_in_walk(PinnedFile file, std::uint8_t depth, bool full_load) {
  g_walk->bytes = as_text(file.bytes);
  g_walk->depth = depth;
  g_walk->full_load = full_load;
  ContentSet set = scene_set();
  g_walk->change(set);
  return set;
}

struct Fixture {
  TempDir dir;
  pack::Pack built;
  std::string without = pack::captain_selection(test_base(), false);
  std::string with = pack::captain_selection(test_base(), true);
  Walk walk;

  explicit Fixture(bool halving) {
    pack::put_file(built, kPredecessor, predecessor_text());
    built.root = kPredecessor;
    pack::add_captain_era(built, test_base(), halving, kEra);
    g_walk = &walk;
  }
  ~Fixture() { g_walk = nullptr; }

  // Can be called again to put back files that a test has altered or removed, since the pack in
  // memory is untouched by changes on disk.
  bool write() { return static_cast<bool>(pack::write_pack(dir.path(), built)); }
  std::filesystem::path era_path() const { return dir / kEra; }
  Result<ContentSet> check(std::uint8_t depth = 3, bool full_load = false) {
    // The document comes from the pack in memory, not from disk. The admitted selections are views
    // of without and with, so a test can change what is admitted by assigning to those members.
    const auto bytes = pack::find_file(built, kEra)->bytes;
    return check_captain_era(era_path(), Bytes(bytes.begin(), bytes.end()), depth, full_load,
                             {{without, with}, stand_in_walk});
  }
  // Overwrites the first byte in place and keeps the size, so the length check passes and the
  // digest check is the one to fail. The file must exist, and its first byte must not already be
  // '#'.
  void change_file(const std::string& path) {
    std::FILE* f = std::fopen((dir / path).c_str(), "r+b");
    std::fputc('#', f);
    std::fclose(f);
  }
};

TEST(CaptainEra, AdmitsTheSelectionOnItsPredecessorAtTheSameDepth) {
  for (bool halving : {false, true}) {
    Fixture f(halving);
    ASSERT_TRUE(f.write());
    const auto set = f.check(5);
    ASSERT_TRUE(set) << set.error().text();
    // The predecessor walked is the bytes reserved, at the step's own depth.
    EXPECT_EQ(f.walk.bytes, predecessor_text());
    EXPECT_EQ(f.walk.depth, 5);
    const std::string& document = pack::find_file(f.built, kEra)->bytes;
    EXPECT_EQ(set->current_identity, digest_of(document));
    const CaptainPart& part = *set->workday->captain_part;
    EXPECT_EQ(part.identity, digest_of(document));
    EXPECT_EQ(part.predecessor, digest_of(predecessor_text()));
    EXPECT_EQ(part.pack_root, std::filesystem::canonical(f.dir.path()));
    EXPECT_EQ(part.era.halving.has_value(), halving);
    EXPECT_EQ(part.halving_plan != nullptr, halving);
    EXPECT_FALSE(part.route);
    // The captain's identity leads back to the scene the selection stands on.
    EXPECT_EQ(find_loaded_ancestor(*set->workday, set->current_identity), digest_of(predecessor_text()));
  }
}

TEST(CaptainEra, TheRouteIsReadOnlyWithTheFlag) {
  Fixture f(false);
  ASSERT_TRUE(f.write());
  const std::string route = "private/captain-route.json";
  std::filesystem::remove(f.dir / route);
  EXPECT_EQ(outcome(f.check()), "ok") << "flag clear, no route file";
  EXPECT_NE(outcome(f.check(3, true)), "ok") << "flag set, no route file";
  ASSERT_TRUE(f.write());
  const auto set = f.check(3, true);
  ASSERT_TRUE(set) << set.error().text();
  EXPECT_TRUE(f.walk.full_load);
  ASSERT_TRUE(set->workday->captain_part->route);
  EXPECT_EQ(set->workday->captain_part->route->knots_mm.size(), 51u);
  f.change_file(route);
  EXPECT_EQ(outcome(f.check()), "ok") << "flag clear, altered route";
  EXPECT_EQ(outcome(f.check(3, true)), "asset hash");
  // The route's knots must lie in the predecessor's physical domain.
  ASSERT_TRUE(f.write());
  // The west end moves from -50000 to -40000, and the builder's route has a knot further west than
  // that. The route file is intact again after the rewrite, so the refusal comes from the domain.
  f.walk.change = [](ContentSet& s) { s.physical.domain.east = {-40000, 120000}; };
  EXPECT_EQ(outcome(f.check(3, true)), "captain route identity, geometry or schedule");
}

TEST(CaptainEra, ThePredecessorMustBeTheAdmittedScene) {
  const std::string scene = "captain selection needs the admitted fitted-defeat Old Warrens scene";
  struct Case {
    const char* name;
    std::function<void(ContentSet&)> change;
    std::string expected;
  };
  // The first row breaks two things at once: the missing workday has to be reported first, because
  // the scene check reads through it. The other rows change one fact each and leave the rest of
  // the scene valid, so each condition is shown to be enough for a refusal.
  const std::vector<Case> cases = {
      {"no workday, digests differing too",
       [](ContentSet& s) {
         s.workday.reset();
         s.current_identity = {};
       },
       "captain workday absent"},
      {"no grounded defeat part", [](ContentSet& s) { s.workday->grounded_defeat_part.reset(); }, scene},
      {"another predecessor identity", [](ContentSet& s) { s.current_identity[0] ^= 1; }, scene},
      {"another physical record", [](ContentSet& s) { s.manifest.physical.sha256 = std::string(64, 'a'); }, scene},
      {"upper-case physical identity",
       [](ContentSet& s) {
         for (char& c : s.manifest.physical.sha256) c = static_cast<char>(std::toupper(c));
       },
       scene},
      {"no loaded ancestor", [](ContentSet& s) { s.workday->era_records.clear(); }, scene},
      {"the ancestor pins another physical record", [](ContentSet& s) { s.workday->era_records[0].pin[5] ^= 1; }, scene},
  };
  for (const Case& c : cases) {
    Fixture f(false);
    ASSERT_TRUE(f.write());
    f.walk.change = c.change;
    EXPECT_EQ(outcome(f.check()), c.expected) << c.name;
  }
}

TEST(CaptainEra, PinsAndTheirOrder) {
  struct Case {
    const char* name;
    bool halving;
    std::function<void(Fixture&)> change;
    std::string expected;
  };
  const auto altered = [](std::string path) { return [path](Fixture& f) { f.change_file(path); }; };
  // A shortened file gives "asset length", and a file of the same size with another first byte
  // gives "asset hash". Rows that damage two files use this difference to show which one is
  // reached first.
  const std::vector<Case> cases = {
      {"altered predecessor", false, altered(kPredecessor), "asset hash"},
      {"altered appearance", false, altered("captain/appearance.glb"), "asset hash"},
      {"shorter ring", false,
       [](Fixture& f) { std::filesystem::resize_file(f.dir / "captain/ring.world.glb", 10); }, "asset length"},
      {"altered halving model", true, altered("captain/halving/torso.glb"), "asset hash"},
      {"altered halving record", true, altered("captain/halving/halving.json"), "asset hash"},
      {"the record is reserved after the halving models", true,
       [](Fixture& f) {
         // The record gets a hash fault and a model a length fault; "asset length" in return means
         // the model was checked first.
         f.change_file("captain/halving/halving.json");
         std::filesystem::resize_file(f.dir / "captain/halving/armR.glb", 10);
       },
       "asset length"},
      {"the art before the halving files", true,
       [](Fixture& f) {
         // The halving clips would give a length error, so the hash error has to come from the
         // sash.
         std::filesystem::resize_file(f.dir / "captain/halving/halving.glb", 10);
         f.change_file("captain/sash.held.glb");
       },
       "asset hash"},
      {"no halving files for the selection without them", false, [](Fixture& f) { std::filesystem::remove_all(f.dir / "captain/halving"); }, "ok"},
      {"an envelope not admitted, before any file is read", false,
       [](Fixture& f) {
         // This changes what is admitted, not the document, which now matches neither selection.
         // The directories are gone too, so reading a file before the comparison would have given
         // a different error.
         f.without = "{}";
         std::filesystem::remove_all(f.dir / "captain");
         std::filesystem::remove_all(f.dir / "previous");
       },
       "captain envelope is not the admitted E04-F01A or E04-F02 selection"},
  };
  for (const Case& c : cases) {
    Fixture f(c.halving);
    ASSERT_TRUE(f.write());
    c.change(f);
    EXPECT_EQ(outcome(f.check()), c.expected) << c.name;
  }
}

TEST(CaptainEra, ADocumentWithoutParentAndTheDispatcher) {
  Fixture f(false);
  const std::string& document = pack::find_file(f.built, kEra)->bytes;
  // A bare file name has no parent directory. The pack has not been written at this point, so the
  // error also comes before any file is needed.
  EXPECT_EQ(outcome(check_captain_era("captain-era.json", Bytes(document.begin(), document.end()), 0, false,
                                      {{f.without, f.with}, stand_in_walk})),
            "captain selection parent");
  // The dispatcher hands a captain document to the step, which compares it with the
  // compiled-in selections.
  ASSERT_TRUE(f.write());
  // The built selection pins test digests, so it cannot equal a compiled-in one. The message is
  // the captain step's own, which shows that the dispatcher got there.
  EXPECT_EQ(outcome(check_content_era(f.era_path(), 0, false)),
            "captain envelope is not the admitted E04-F01A or E04-F02 selection");
}

// Real era steps below the step: a fitted era on the hunt era's chain (held to the hunt context,
// the chain below it walked by the dispatcher), moved below "previous/" and padded to the pinned
// 732 bytes, stands in for the grounded defeat scene. Walked from the captain at depth d, the
// chain reaches exactly as deep as when its era is walked alone at d: the step adds no level.
TEST(CaptainEra, ThePredecessorChainIsWalkedAtTheStepsOwnDepth) {
  pack::Pack built = fitted::testing::hunt_fitted_pack(0);
  for (pack::PackFile& file : built.files) file.path = "previous/" + file.path;
  built.root = "previous/" + built.root;
  // The fitted era is expected to be the last file of the pack. The reference is not used once the
  // captain's files are added, as that may move the list's elements; later code looks files up by
  // path.
  pack::PackFile& era = built.files.back();
  ASSERT_LE(era.bytes.size(), pack::kCaptainPredecessorBytes);
  era.bytes.insert(era.bytes.size() - 1, pack::kCaptainPredecessorBytes - era.bytes.size(), ' ');
  era.path = kPredecessor;
  // The digest is taken after the padding, since the pin covers the bytes as they will be written.
  const pack::CaptainBase base{hex_text(digest_of(era.bytes)), kPhysical};
  pack::add_captain_era(built, base, false, kEra);
  TempDir dir;
  ASSERT_TRUE(pack::write_pack(dir.path(), built));
  const std::string without = pack::captain_selection(base, false);
  const std::string& document = pack::find_file(built, kEra)->bytes;
  const auto captain_at = [&](std::uint8_t depth) {
    return outcome(check_captain_era(dir / kEra, Bytes(document.begin(), document.end()), depth, false,
                                     {{without, without}, fitted::testing::walk_hunt_fitted}));
  };
  const auto alone_at = [&](std::uint8_t depth) {
    const std::string& text = pack::find_file(built, kPredecessor)->bytes;
    return fitted::testing::walk_hunt_fitted({dir / kPredecessor, Bytes(text.begin(), text.end())}, depth, false);
  };
  // Raises the depth until the chain alone is refused. The assertions after the loop make sure
  // that depth 0 passes even if the loop never advances, and that the refusal is about depth and
  // nothing else.
  std::uint8_t deepest = 0;
  while (alone_at(static_cast<std::uint8_t>(deepest + 1))) ++deepest;
  ASSERT_TRUE(alone_at(deepest));
  ASSERT_EQ(outcome(alone_at(static_cast<std::uint8_t>(deepest + 1))), "content era depth");
  // The fitted chain carries no grounded defeat part, so the walked set is refused after the walk.
  EXPECT_EQ(captain_at(deepest), "captain selection needs the admitted fitted-defeat Old Warrens scene");
  // If the step added a level, the check at deepest would already report the depth; if it lost
  // one, this check at deepest + 1 would get through to the scene check.
  EXPECT_EQ(captain_at(static_cast<std::uint8_t>(deepest + 1)), "content era depth");
}

}  // namespace
}  // namespace kq::content::captain
