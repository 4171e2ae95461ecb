/*
 * Runs the era step and its envelope check on packs built over the hunt chain, with released
 * selections computed from the same builders. A chain test builds a pack, writes it to a temporary
 * directory and passes the root document's bytes to the step, with a walk that applies the hunt
 * selections further down as well. Envelope tests need only the descriptor text and write no
 * files. Both kinds reduce the result to one string, either "admitted" or the text of the first
 * check that refused.
 */
#include "kq/content/grounded_defeat/grounded_defeat_era.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/chain/era_test_support.h"
#include "kq/content/readiness/readiness_test_support.h"
#include "kq/platform/temp_dir.h"
#include "tools/content-pack/grounded_defeat_pack.h"
#include "tools/content-pack/hunt_pack.h"
#include "tools/content-pack/readiness_pack.h"

namespace kq::content::grounded_defeat {
namespace {

namespace pack = kq::content_pack;
using platform::testing::TempDir;
using content::testing::outcome;

// The step's tables stand on the hunt era's chain: a grounded defeat descriptor above a readiness
// era on the hunt chain's fitted era, held to selections that release that readiness era (and
// the same document with two members in the other order), whatever the program releases.
pack::Pack hunt_grounded_defeat_pack(const pack::GroundedDefeatOptions& options = {}) {
  // The base is reordered exactly when the options ask for the other predecessor, so the pinned
  // document is the one that hunt_released() lists under that name.
  return pack::grounded_defeat_pack_over(readiness::testing::hunt_readiness_pack({.reordered = options.other_predecessor}),
                                         options);
}

const ReleasedSelections& hunt_released() {
  struct File {
    std::string bytes;
    // This initializer reads bytes, so bytes must stay declared before it; File{text} then fills
    // in the digest by itself.
    std::string sha256 = pack::sha256_hex(bytes);
    ReleasedFile released() const { return {bytes.size(), sha256}; }
  };
  // Returns a copy of the text, because the pack passed in is a temporary that is gone once the
  // initializer ends.
  const auto root = [](const pack::Pack& p) { return pack::find_file(p, p.root)->bytes; };
  // These are static like the selections built from them, so the strings stay alive for as long as
  // released can be used, and the models are built and hashed once per run.
  static const File wall_predecessor{root(readiness::testing::hunt_readiness_pack())};
  static const File other_predecessor{root(readiness::testing::hunt_readiness_pack({.reordered = true}))};
  static const File crouch{pack::grounded_crouch_model()};
  static const File standing_prone{pack::grounded_prone_model(true)};
  static const File other_prone{pack::grounded_prone_model(false)};
  static const File wall{pack::grounded_wall_model()};
  static const File motion{pack::find_file(pack::smallest_pack(), "models/motion.bin")->bytes};
  static const ReleasedSelections released{
      .wall_predecessor = wall_predecessor.released(),
      .other_predecessor = other_predecessor.released(),
      .crouch = crouch.released(),
      .standing_prone = standing_prone.released(),
      .other_prone = other_prone.released(),
      .wall = wall.released(),
      .male_motion_sha256 = motion.sha256,
  };
  return released;
}

// The walk of a predecessor that holds grounded defeat eras to the hunt chain's selections, and
// the readiness and fitted eras below to the hunt chain's values.
Result<ContentSet> walk_hunt_grounded_defeat(PinnedFile file, std::uint8_t depth, bool full_load) {
  // Passes itself on as the walk, so a grounded defeat era found below another one is also held to
  // the hunt selections. With the default walk, the lower era would be judged by the program's own
  // selections.
  if (content::testing::selects_step(file, check_grounded_defeat)) {
    return check_grounded_defeat(file.path, std::move(file.bytes), depth, full_load, hunt_released(),
                                 walk_hunt_grounded_defeat);
  }
  return readiness::testing::walk_hunt_readiness(std::move(file), depth, full_load);
}

Result<ContentSet> step(const pack::Pack& built, const ReleasedSelections& released) {
  TempDir dir;
  // A failed write returns here as an error, so the caller sees its text in place of the expected
  // one.
  KQ_TRY(pack::write_pack(dir.path(), built));
  return check_grounded_defeat(dir / built.root, to_bytes(pack::find_file(built, built.root)->bytes), 0, false,
                               released, walk_hunt_grounded_defeat);
}

std::string walk_with(const pack::Pack& built, const ReleasedSelections& released) {
  return outcome(step(built, released));
}

std::string walk(const pack::Pack& built) { return walk_with(built, hunt_released()); }

// Builds a whole pack for the sake of its root document, whose pins then agree with the models;
// nothing is written to disk.
std::string descriptor(const pack::GroundedDefeatOptions& options = {}) {
  const pack::Pack built = hunt_grounded_defeat_pack(options);
  return pack::find_file(built, built.root)->bytes;
}

std::string envelope_outcome(std::string_view text, const ReleasedSelections& released = hunt_released()) {
  return outcome(check_grounded_defeat_envelope(as_bytes(text), released));
}

// Changes the first occurrence only. If from is absent, the test is marked as failed but goes on
// with the text unchanged, so a case that has lost its target shows up here and not just as a
// surprising outcome.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(GroundedDefeatEra, AdmittedOnAReleasedPredecessor) {
  for (const bool wall : {true, false}) {
    SCOPED_TRACE(wall ? "with a wall" : "without a wall");
    const pack::Pack built = hunt_grounded_defeat_pack({.wall = wall});
    // The step is called directly, not through step(), because the root is compared with this
    // directory further down and dir must still be in scope.
    TempDir dir;
    ASSERT_TRUE(pack::write_pack(dir.path(), built));
    const auto set = check_grounded_defeat(dir / built.root, to_bytes(pack::find_file(built, built.root)->bytes), 0,
                                           false, hunt_released(), walk_hunt_grounded_defeat);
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
    EXPECT_EQ(g.era.wall.has_value(), wall);
    // The step appends its edge after the predecessor's walk has added its own, so it must be the
    // last in both lists, with the predecessor first in the pair.
    const Link edge{g.predecessor, g.identity};
    EXPECT_EQ(w.admitted_links.back(), edge);
    EXPECT_EQ(w.ancestry_links.back(), edge);
  }
}

// Two released predecessors of one length (the readiness era and the same document with two
// members in the other order): each is selected by its length and digest together, so the other
// one is admitted too (a selection by length alone would hold it to the first one's digest and
// refuse it).
TEST(GroundedDefeatEra, BothReleasedPredecessorsOfOneLength) {
  const ReleasedSelections& released = hunt_released();
  // Equal lengths with different digests are what give this test its meaning; if the lengths
  // differed, a selection by length alone would pass too.
  ASSERT_EQ(released.wall_predecessor.bytes, released.other_predecessor.bytes);
  ASSERT_NE(released.wall_predecessor.sha256, released.other_predecessor.sha256);
  EXPECT_EQ(walk(hunt_grounded_defeat_pack({.other_predecessor = true, .wall = false, .flags = 6})), "admitted");
  // The same predecessor with the default wall is refused, since a wall is tied to the digest of
  // wall_predecessor.
  EXPECT_EQ(envelope_outcome(descriptor({.other_predecessor = true})), "grounded defeat wall bank");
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
  // The padding cases add trailing spaces, which JSON allows, so only the size changes: 2048 bytes
  // pass and 2049 do not. Two cases break two rules at once to fix the order: malformed text of
  // 2049 bytes reports the bound, and a bad wall under another schema reports the wall. The
  // selection cases start without a wall, so the wall rule cannot answer first. The upper case
  // digest is refused by the check on the pin's form, before it is compared with the released one.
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
       replaced(no_wall, hunt_released().crouch.sha256, "A" + std::string(hunt_released().crouch.sha256.substr(1))),
       "fitted file pin/path"},
  };
  for (const auto& c : cases) {
    // Compares only as much of the outcome as the case spells out, so a parser message may go on
    // after the expected words.
    EXPECT_EQ(envelope_outcome(c.text).substr(0, c.outcome.size()), c.outcome) << c.name;
  }
  (void)flags_only;
}

// Two released predecessors of different lengths: a pin with the length of one and the digest
// of the other is neither.
TEST(GroundedDefeatEra, PredecessorOfOneLengthAndTheOtherDigest) {
  const ReleasedSelections& reference = hunt_released();
  ReleasedSelections released = reference;
  // If both documents have L bytes, other_predecessor is now listed with L + 1. The pin built
  // below has length L and the other digest, so it matches neither entry. The last check admits
  // the same text under the unchanged selections, which shows that the length alone caused the
  // refusal.
  released.other_predecessor.bytes = reference.wall_predecessor.bytes + 1;
  const std::string no_wall = descriptor({.wall = false});
  EXPECT_EQ(envelope_outcome(no_wall, released), "admitted");
  const std::string other = replaced(no_wall, reference.wall_predecessor.sha256, reference.other_predecessor.sha256);
  EXPECT_EQ(envelope_outcome(other, released), "grounded defeat selection pins");
  EXPECT_EQ(envelope_outcome(other, reference), "admitted");
}

// The one test here that reads the program's own selections. A right digest with a length one byte
// too long is refused, and so is the crouch model, which is released but is not a prone model.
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
      {"readiness without a presentation",
       [] { return readiness::testing::hunt_readiness_pack({.presentation = false}); },
       "grounded defeat predecessor presentation"},
      {"a grounded defeat era", [] { return hunt_grounded_defeat_pack({.wall = false}); },
       "grounded defeat predecessor presentation"},
  };
  for (const auto& c : cases) {
    const pack::Pack built = pack::grounded_defeat_pack_over(c.base(), {.wall = false});
    // With the usual selections the envelope already refuses each base, so the checks behind it
    // are reached only once the predecessor is released below.
    EXPECT_EQ(walk(built), "grounded defeat selection pins") << c.name << ": released predecessors only";
    const pack::PackFile& predecessor = *pack::find_file(built, "previous/manifest.json");
    const std::string digest = hex_text(sha256_digest(as_bytes(predecessor.bytes)));
    ReleasedSelections released = hunt_released();
    // The base goes into the other_predecessor slot, which works because these packs have no wall.
    // The altered copy applies to the top descriptor only: in the last case the lower grounded
    // defeat era is still held to hunt_released() by the walk, is admitted, and the top one is
    // then refused because the set already has such a part.
    released.other_predecessor = {predecessor.bytes.size(), digest};
    EXPECT_EQ(walk_with(built, released), c.text) << c.name;
  }
  // The male fit must have been made from the released male motion, which the scene pins too.
  ReleasedSelections released = hunt_released();
  const std::string other(64, 'c');
  // The envelope does not look at this digest, so the descriptor and the chain below pass and the
  // fit check is the first to fail. The manifest's motion pin would not match either, but it is
  // compared later.
  released.male_motion_sha256 = other;
  EXPECT_EQ(walk_with(hunt_grounded_defeat_pack(), released), "grounded defeat predecessor/locomotion fit");
}

TEST(GroundedDefeatEra, StepOrder) {
  struct Case {
    const char* name;
    std::function<void(pack::Pack&)> change;
    std::string text;
  };
  // Each change is made to the files after the pack is built, so the descriptor stays valid and
  // the refusal comes from behind the envelope. The replaced prone model is itself a released one,
  // yet it is refused because the descriptor pins the standing model. In the last case this era's
  // own models are intact, so the text can only come from the walk below.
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
    // Built anew for each case, because change edits the pack in place.
    pack::Pack built = hunt_grounded_defeat_pack();
    c.change(built);
    const std::string got = walk(built);
    // Searches within the text instead of comparing all of it, as a file error may carry more
    // words around the expected ones.
    EXPECT_NE(got.find(c.text), std::string::npos) << c.name << ": " << got;
  }
  const pack::Pack built = hunt_grounded_defeat_pack();
  // A bare file name has no parent directory to resolve. The envelope passes first, then the step
  // stops before any walk, so no pack has to be written and the default walk is not reached.
  EXPECT_EQ(outcome(check_grounded_defeat("grounded-defeat.json", to_bytes(pack::find_file(built, built.root)->bytes),
                                          0, false, hunt_released())),
            "grounded defeat parent");
}

}  // namespace
}  // namespace kq::content::grounded_defeat
