#include "kq/content/grounded_defeat/grounded_defeat_era.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/chain/era_test_support.h"
#include "kq/platform/temp_dir.h"
#include "tools/content-pack/grounded_defeat_pack.h"
#include "tools/content-pack/hunt_pack.h"
#include "tools/content-pack/readiness_pack.h"

namespace kq::content::grounded_defeat {
namespace {

namespace pack = kq::content_pack;
using platform::testing::TempDir;
using content::testing::outcome;
using content::testing::walk;

std::string walk_with(const pack::Pack& built, const ReleasedSelections& released) {
  TempDir dir;
  EXPECT_TRUE(pack::write_pack(dir.path(), built));
  return outcome(check_grounded_defeat(dir / built.root, to_bytes(pack::find_file(built, built.root)->bytes), 0,
                                       false, released));
}

std::string descriptor(const pack::GroundedDefeatOptions& options = {}) {
  const pack::Pack built = pack::reference_grounded_defeat_pack(options);
  return pack::find_file(built, built.root)->bytes;
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(GroundedDefeatEra, ReferenceChainIsAdmitted) {
  const pack::Pack built = pack::reference_grounded_defeat_pack();
  TempDir dir;
  ASSERT_TRUE(pack::write_pack(dir.path(), built));
  const auto set = check_content_era(dir / built.root, 0, false);
  ASSERT_TRUE(set) << set.error().text();
  const std::string text = pack::find_file(built, built.root)->bytes;
  EXPECT_EQ(set->current_identity, sha256_digest(as_bytes(text)));
  const WorkdayPart& w = *set->workday;
  ASSERT_TRUE(w.grounded_defeat_part.has_value());
  const GroundedDefeatPart& g = *w.grounded_defeat_part;
  EXPECT_EQ(g.root, std::filesystem::canonical(dir.path()));
  EXPECT_EQ(g.identity, set->current_identity);
  EXPECT_EQ(g.predecessor, w.readiness_part->first);
  EXPECT_TRUE(g.era.solid_support);
  EXPECT_TRUE(g.era.wall.has_value());
  const Link edge{g.predecessor, g.identity};
  EXPECT_EQ(w.admitted_links.back(), edge);
  EXPECT_EQ(w.ancestry_links.back(), edge);
}

// Released predecessors of one length (the wall-capable one given the other's length); each is
// selected by its length and digest together, so the other one is admitted too (a selection by
// length alone would hold it to the first one's digest and refuse it).
TEST(GroundedDefeatEra, BothReleasedPredecessorsOfOneLength) {
  ReleasedSelections released = released_selections();
  released.wall_predecessor.bytes = released.other_predecessor.bytes;
  ASSERT_NE(released.wall_predecessor.sha256, released.other_predecessor.sha256);
  EXPECT_EQ(walk_with(pack::reference_grounded_defeat_pack({.other_predecessor = true, .wall = false, .flags = 6}),
                      released),
            "admitted");
  EXPECT_EQ(outcome(check_grounded_defeat_envelope(as_bytes(descriptor({.other_predecessor = true})), released)),
            "grounded defeat wall bank");
}

TEST(GroundedDefeatEra, Descriptor) {
  const std::string reference = descriptor();
  const std::string no_wall = descriptor({.wall = false});
  const std::string flags_only = "{\"schema\":\"velquor.v4.grounded-defeat-presentation/1\"";
  struct Case {
    const char* name;
    std::string text;
    std::string outcome;
  };
  const std::string selection = "grounded defeat selection pins";
  const std::string wall_bank = "grounded defeat wall bank";
  const std::vector<Case> cases = {
      {"the reference", reference, "admitted"},
      {"of 2048 bytes", reference + std::string(2048 - reference.size(), ' '), "admitted"},
      {"of 2049 bytes", reference + std::string(2049 - reference.size(), ' '), "grounded defeat envelope bound"},
      {"malformed of 2049 bytes", "x" + std::string(2048, ' '), "grounded defeat envelope bound"},
      {"without a wall", no_wall, "admitted"},
      {"a null wall", replaced(no_wall, "}\n", ",\"wall\":null}\n"), "admitted"},
      {"no flags and no wall", descriptor({.wall = false, .flags = 0}), "admitted"},
      {"all seven flags", reference, "admitted"},
      {"held standing without standing", replaced(no_wall, "\"standing_idle\":true", "\"standing_idle\":false"),
       selection},
      {"solid support without supported walk",
       replaced(no_wall, "\"supported_walk\":true", "\"supported_walk\":false"), selection},
      {"standing with the other prone", descriptor({.standing_prone = false, .wall = false}), selection},
      {"the other prone without standing", descriptor({.standing_prone = false, .wall = false, .flags = 0}),
       "admitted"},
      {"a wall without solid support", replaced(reference, "\"solid_support\":true", "\"solid_support\":false"),
       wall_bank},
      {"a wall without solid support and another schema",
       replaced(replaced(reference, "\"solid_support\":true", "\"solid_support\":false"), "presentation/1",
                "presentation/2"),
       wall_bank},
      {"a wall at another path", replaced(reference, "solid-contact.glb", "wall.glb"), wall_bank},
      {"a wall of another length",
       replaced(reference, ",\"bytes\":2048}", ",\"bytes\":2047}"), wall_bank},
      {"another schema", replaced(no_wall, "presentation/1", "presentation/2"), selection},
      {"the crouch at another path", replaced(no_wall, "grounded-crouch.glb", "crouch.glb"), selection},
      {"the prone at another path", replaced(no_wall, "grounded-prone.glb", "prone.glb"), selection},
      {"the predecessor at another path", replaced(no_wall, "previous/manifest.json", "previous/era.json"),
       selection},
      {"a flag as a number", replaced(no_wall, "\"airborne_fall\":true", "\"airborne_fall\":1"), "invalid type"},
      {"an undeclared member", replaced(no_wall, "}\n", ",\"note\":true}\n"), "unknown field `note`"},
      {"a repeated member", replaced(no_wall, "}\n", ",\"standing_idle\":true}\n"), "duplicate fitted JSON key"},
      {"a crouch digest in upper case",
       replaced(no_wall, released_selections().crouch.sha256, "A" + std::string(released_selections().crouch.sha256.substr(1))),
       "fitted file pin/path"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(check_grounded_defeat_envelope(as_bytes(c.text))).substr(0, c.outcome.size()), c.outcome)
        << c.name;
  }
  (void)flags_only;
}

// Two released predecessors of different lengths: a pin with the length of one and the digest
// of the other is neither.
TEST(GroundedDefeatEra, PredecessorOfOneLengthAndTheOtherDigest) {
  const ReleasedSelections& reference = released_selections();
  ReleasedSelections released = reference;
  released.other_predecessor.bytes = reference.wall_predecessor.bytes + 1;
  const std::string no_wall = descriptor({.wall = false});
  EXPECT_EQ(outcome(check_grounded_defeat_envelope(as_bytes(no_wall), released)), "admitted");
  const std::string other = replaced(no_wall, reference.wall_predecessor.sha256, reference.other_predecessor.sha256);
  EXPECT_EQ(outcome(check_grounded_defeat_envelope(as_bytes(other), released)), "grounded defeat selection pins");
  ReleasedSelections one_length = reference;
  one_length.other_predecessor.bytes = reference.wall_predecessor.bytes;
  EXPECT_EQ(outcome(check_grounded_defeat_envelope(as_bytes(other), one_length)), "admitted");
}

TEST(GroundedDefeatEra, ReleasedProneModels) {
  const ReleasedSelections& r = released_selections();
  EXPECT_TRUE(is_released_prone_model(r.standing_prone.bytes, r.standing_prone.sha256));
  EXPECT_TRUE(is_released_prone_model(r.other_prone.bytes, r.other_prone.sha256));
  EXPECT_FALSE(is_released_prone_model(r.other_prone.bytes + 1, r.other_prone.sha256));
  EXPECT_FALSE(is_released_prone_model(r.crouch.bytes, r.crouch.sha256));
}

// What the chain below must carry, each reached by releasing the predecessor it is given.
TEST(GroundedDefeatEra, ChainBelow) {
  struct Case {
    const char* name;
    std::function<pack::Pack()> base;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"the root manifest", [] { return pack::smallest_pack(); }, "grounded defeat workday absent"},
      {"the hunt without fitted art", [] { return pack::reference_hunt_pack(); }, "grounded defeat fitted art absent"},
      {"readiness without a presentation", [] { return pack::reference_readiness_pack({.presentation = false}); },
       "grounded defeat predecessor presentation"},
      {"a grounded defeat era", [] { return pack::reference_grounded_defeat_pack({.wall = false}); },
       "grounded defeat predecessor presentation"},
  };
  for (const auto& c : cases) {
    pack::Pack built = c.base();
    pack::nest_pack(built, "previous", "manifest.json");
    pack::put_file(built, "grounded-crouch.glb", pack::grounded_crouch_model());
    pack::put_file(built, "grounded-prone.glb", pack::grounded_prone_model(true));
    pack::push_root(built, "grounded-defeat.json", pack::grounded_defeat_descriptor(built, {.wall = false}));
    EXPECT_EQ(walk(built), "grounded defeat selection pins") << c.name << ": released predecessors only";
    const pack::PackFile& predecessor = *pack::find_file(built, "previous/manifest.json");
    const std::string digest = hex_text(sha256_digest(as_bytes(predecessor.bytes)));
    ReleasedSelections released = released_selections();
    released.other_predecessor = {predecessor.bytes.size(), digest};
    EXPECT_EQ(walk_with(built, released), c.text) << c.name;
  }
  // The male fit must have been made from the released male motion, which the scene pins too.
  ReleasedSelections released = released_selections();
  const std::string other(64, 'c');
  released.male_motion_sha256 = other;
  EXPECT_EQ(walk_with(pack::reference_grounded_defeat_pack(), released), "grounded defeat predecessor/locomotion fit");
}

TEST(GroundedDefeatEra, StepOrder) {
  struct Case {
    const char* name;
    std::function<void(pack::Pack&)> change;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"a prone model that differs from its pin",
       [](pack::Pack& p) { pack::put_file(p, "grounded-prone.glb", pack::grounded_prone_model(false)); },
       "asset hash"},
      {"a missing wall model",
       [](pack::Pack& p) { std::erase_if(p.files, [](const pack::PackFile& f) { return f.path == "solid-contact.glb"; }); },
       "No such file or directory"},
      {"a broken readiness era below",
       [](pack::Pack& p) {
         pack::put_file(p, "previous/readiness/definitions.json", std::string(61, ' '));
       },
       "asset hash"},
  };
  for (const auto& c : cases) {
    pack::Pack built = pack::reference_grounded_defeat_pack();
    c.change(built);
    const std::string got = walk(built);
    EXPECT_NE(got.find(c.text), std::string::npos) << c.name << ": " << got;
  }
  const pack::Pack built = pack::reference_grounded_defeat_pack();
  EXPECT_EQ(outcome(check_grounded_defeat("grounded-defeat.json", to_bytes(pack::find_file(built, built.root)->bytes),
                                          0, false)),
            "grounded defeat parent");
}

}  // namespace
}  // namespace kq::content::grounded_defeat
