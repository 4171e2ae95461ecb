/*
 * Tests the readiness step on packs built mainly from the hunt chain, with approved values made
 * for that chain passed in. Cases edit a pack and compare the start of the error text, or
 * "admitted". Where the chain below or the rules proof is the subject, the approved values are
 * changed along with the pack, so that a case gets past the exact-match tests to the rule it is
 * about. ApprovedContent holds string views, so the strings behind them must outlive the call.
 */
#include "kq/content/readiness/readiness_era.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/chain/era_test_support.h"
#include "kq/content/readiness/readiness_envelope.h"
#include "kq/content/readiness/readiness_test_support.h"
#include "kq/platform/temp_dir.h"
#include "tools/content-pack/content_pack.h"
#include "tools/content-pack/hunt_pack.h"
#include "tools/content-pack/readiness_pack.h"

namespace kq::content::readiness {
namespace {

namespace pack = kq::content_pack;
using platform::testing::TempDir;
using content::testing::outcome;
using testing::hunt_approved;
using testing::hunt_readiness_pack;
using testing::walk_hunt_readiness;

// The root document of the pack stepped against `approved`, the chain below held to the hunt
// chain's values.
std::string walk_with(const pack::Pack& built, const ApprovedContent& approved) {
  return outcome(testing::step_readiness(built, approved));
}

// The same against the hunt chain's approved content.
std::string walk(const pack::Pack& built) { return walk_with(built, hunt_approved()); }

// The pack is not const, so casting away the const of the found file is allowed. Nothing pins the
// root, so its text can change without touching another file.
std::string& root_text(pack::Pack& p) { return const_cast<pack::PackFile*>(pack::find_file(p, p.root))->bytes; }

std::string pin_of(const pack::Pack& p, const std::string& path) { return pack::pin_json(*pack::find_file(p, path)); }

TEST(ReadinessEra, AdmittedOnTheApprovedPredecessor) {
  const pack::Pack built = hunt_readiness_pack();
  const auto set = testing::step_readiness(built, hunt_approved());
  ASSERT_TRUE(set) << set.error().text();
  EXPECT_EQ(hex_text(set->current_identity), pack::pack_identity(built));
  const WorkdayPart& w = *set->workday;
  ASSERT_TRUE(w.readiness_part.has_value());
  const ReadinessPart& r = *w.readiness_part;
  EXPECT_EQ(r.first, set->current_identity);
  EXPECT_EQ(r.second, set->current_identity);
  EXPECT_EQ(hex_text(r.predecessor), hunt_approved().predecessor_sha256);
  EXPECT_EQ(r.definitions, (Definitions{4, 60, 120, 41}));
  // Holds the pack's clocks to the exact bytes of kApprovedClocksText, line feed included, and not
  // just to their values.
  EXPECT_EQ(hex_text(r.definitions_digest), hex_text(sha256_digest(as_bytes(kApprovedClocksText))));
  ASSERT_TRUE(r.presentation.has_value());
  // The rules proof links to the era in both lists.
  const Identity proof = sha256_digest(as_bytes(pack::find_file(built, "readiness-rules-proof.json")->bytes));
  const Link link{proof, set->current_identity};
  EXPECT_EQ(w.admitted_links.back(), link);
  EXPECT_EQ(w.ancestry_links.back(), link);
  // The era walks back to the approved fitted ancestor.
  EXPECT_EQ(hex_text(*find_loaded_ancestor(w, set->current_identity)), hunt_approved().fitted_ancestor_sha256);
}

TEST(ReadinessEra, StepRules) {
  struct Case {
    const char* name;
    pack::ReadinessOptions options;
    std::function<void(pack::Pack&)> change;
    std::string text;
  };
  // The approved values in other bytes. Alone they pass, as values are compared; under a
  // presentation they fail, because the rules proof carries the digest of the approved text.
  const auto spaced = "{ \"greatsword\": 4, \"crouch_up\": 60, \"prone_up\": 120, \"transfer\": 41 }";
  const auto reordered = "{\"crouch_up\":60,\"greatsword\":4,\"prone_up\":120,\"transfer\":41}\n";
  const auto none = [](pack::Pack&) {};
  // The size must be at least the 61 bytes of the clocks text, or the unsigned subtraction wraps.
  const auto pad_definitions = [](std::size_t size) {
    return [size](pack::Pack& p) {
      std::string text = pack::readiness_clocks_text();
      text += std::string(size - text.size(), ' ');
      ASSERT_TRUE(pack::replace_file(p, "readiness/definitions.json", text));
    };
  };
  // Copies both strings into the inner lambda, since it runs after this call has returned.
  const auto in_root = [](std::string from, std::string to) {
    return [=](pack::Pack& p) { ASSERT_TRUE(pack::replace_in_file(p, p.root, from, to)); };
  };
  // Without a presentation the rules proof is not consulted, so a case meets just the checks on
  // the era, its clocks and the chain.
  const pack::ReadinessOptions bare{.presentation = false};
  // Some outcomes show the order of checks: an era padded to 16385 bytes gives "readiness envelope
  // bound", but with a stray x as its last byte it gives "trailing characters", because the step
  // parses before it tests that bound. The clocks file changed under its pin is 14 bytes with its
  // line feed, and 47 spaces bring it to the pinned 61, so the digest is what fails.
  const std::vector<Case> cases = {
      {"with a presentation", {}, none, "admitted"},
      {"without a presentation", bare, none, "admitted"},
      {"members in another order", {.reordered = true}, none, "admitted"},
      {"clocks in another layout, no presentation", {.definitions = spaced, .presentation = false}, none,
       "admitted"},
      {"clocks in another order, no presentation", {.definitions = reordered, .presentation = false}, none,
       "admitted"},
      {"clocks in another layout under a presentation", {.definitions = spaced}, none,
       "readiness immutable rule provenance"},
      {"other clocks", {.definitions = "{\"greatsword\":5,\"crouch_up\":60,\"prone_up\":120,\"transfer\":41}"}, none,
       "readiness definitions differ from approved source clocks"},
      {"clocks of 1024 bytes", bare, pad_definitions(1024), "admitted"},
      {"clocks of 1025 bytes", bare, pad_definitions(1025), "readiness definitions bound"},
      {"clocks pin of 1025 bytes, no such file", bare, in_root(",\"bytes\":61}", ",\"bytes\":1025}"),
       "readiness definitions bound"},
      {"clocks file changed under its pin", bare,
       [](pack::Pack& p) { pack::put_file(p, "readiness/definitions.json", "[4,60,120,42]\n" + std::string(47, ' ')); },
       "asset hash"},
      {"an undeclared clock", {.definitions = "{\"greatsword\":4,\"crouch_up\":60,\"prone_up\":120,\"transfer\":41,"
                                              "\"rest\":1}"},
       none, "unknown field `rest`"},
      {"a clock of 65536", {.definitions = "{\"greatsword\":65536,\"crouch_up\":60,\"prone_up\":120,\"transfer\":41}"},
       none, "invalid value"},
      {"a clock of -1", {.definitions = "{\"greatsword\":-1,\"crouch_up\":60,\"prone_up\":120,\"transfer\":41}"},
       none, "invalid value"},
      {"a repeated clock", {.definitions = "{\"greatsword\":4,\"greatsword\":4,\"crouch_up\":60,\"prone_up\":120,"
                                           "\"transfer\":41}"},
       none, "duplicate fitted JSON key"},
      {"predecessor digest in upper case", bare,
       [](pack::Pack& p) {
         // An upper-case digest is refused by the check on the pin's form, ahead of the comparison
         // with the approved predecessor.
         const std::string digest(hunt_approved().predecessor_sha256);
         std::string upper = digest;
         for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         ASSERT_TRUE(pack::replace_in_file(p, p.root, digest, upper));
       },
       "fitted file pin/path"},
      {"an undeclared member", bare, in_root("{\"schema\"", "{\"kind\":1,\"schema\""), "unknown field `kind`"},
      {"a repeated member", bare, in_root("{\"schema\"", "{\"schema\":\"x\",\"schema\""), "duplicate fitted JSON key"},
      {"era of 16385 bytes", bare,
       [](pack::Pack& p) { root_text(p) += std::string(16385 - root_text(p).size(), ' '); },
       "readiness envelope bound"},
      {"era of 16384 bytes", bare,
       [](pack::Pack& p) { root_text(p) += std::string(16384 - root_text(p).size(), ' '); }, "admitted"},
      {"malformed era of 16385 bytes", bare,
       [](pack::Pack& p) { root_text(p) += std::string(16384 - root_text(p).size(), ' ') + "x"; },
       "trailing characters"},
      {"presentation pin of 65537 bytes", {},
       [](pack::Pack& p) {
         // The pin ends with its size, so the text after the last colon is the number and the
         // closing brace. The stated 65537 is refused before the file is opened.
         const auto pin = pin_of(p, "readiness-presentation.json");
         const auto bytes = pin.substr(pin.rfind(':') + 1);
         ASSERT_TRUE(pack::replace_in_file(p, p.root, ":" + bytes, ":65537}"));
       },
       "readiness presentation bound"},
      {"presentation pin of 65536 bytes", {},
       [](pack::Pack& p) {
         // A stated 65536 passes the limit, so the file is opened and its real length differs from
         // the pin.
         const auto pin = pin_of(p, "readiness-presentation.json");
         const auto bytes = pin.substr(pin.rfind(':') + 1);
         ASSERT_TRUE(pack::replace_in_file(p, p.root, ":" + bytes, ":65536}"));
       },
       "asset length"},
      {"a broken presentation", {},
       [](pack::Pack& p) {
         // The edit renews the pins above, so the presentation's own check answers and not the
         // pin.
         ASSERT_TRUE(pack::replace_in_file(p, "readiness-presentation.json", "gait-trs-transfer-rotations/1",
                                           "gait-trs-transfer-rotations/2"));
       },
       "readiness presentation provenance"},
      {"another rules proof", {},
       [](pack::Pack& p) {
         // One more line feed leaves the proof valid JSON under correct pins, but its size and
         // digest are no longer the approved ones.
         ASSERT_TRUE(pack::replace_in_file(p, "readiness-rules-proof.json", "}\n", "}\n\n"));
       },
       "readiness exact played rule origin"},
  };
  for (const auto& c : cases) {
    pack::Pack built = hunt_readiness_pack(c.options);
    c.change(built);
    // Compares just the start, since parser errors go on with details such as a position. The
    // second walk runs on failure only.
    EXPECT_EQ(walk(built).substr(0, c.text.size()), c.text) << c.name << ": " << walk(built);
  }
}

// The array form is read by the step; the dispatcher selects steps by the `schema` of an object.
TEST(ReadinessEra, ArrayFormByDirectCall) {
  const pack::Pack built = hunt_readiness_pack();
  // Left without its closing bracket, so that the cases can add nothing, null, a pin or one member
  // too many.
  const std::string head = "[\"velquor.v4.readiness-era/1\"," + pin_of(built, "fitted-era.json") + "," +
                           pin_of(built, "readiness/definitions.json");
  struct Case {
    std::string text;
    std::string outcome;
  };
  const std::vector<Case> cases = {
      {head + "]", "admitted"},
      {head + ",null]", "admitted"},
      {head + "," + pin_of(built, "readiness-presentation.json") + "]", "admitted"},
      {head + ",null,null]", "trailing characters"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_TRUE(pack::write_pack(dir.path(), built));
    // The pack holds no array-era.json; the step uses the path for its directory, and the bytes
    // come from the case.
    const auto set = check_readiness_era(dir / "array-era.json", to_bytes(c.text), 0, false, hunt_approved(),
                                         walk_hunt_readiness);
    EXPECT_EQ(outcome(set).substr(0, c.outcome.size()), c.outcome) << c.text;
  }
  // Stops at the missing parent directory, before any approved value is compared, so the overload
  // with the compiled-in content can be used here.
  EXPECT_EQ(outcome(check_readiness_era("era.json", to_bytes(pack::find_file(built, built.root)->bytes), 0, false)),
            "readiness parent");
}

// What the chain below must be: the approved predecessor, with a workday part, fitted art, no
// readiness yet, descending from the approved fitted ancestor.
TEST(ReadinessEra, ChainBelow) {
  struct Case {
    const char* name;
    std::function<pack::Pack()> base;
    std::string text;
  };
  // The last two bases give the same text for different reasons: one has no fitted part, the other
  // already has a readiness part.
  const std::vector<Case> cases = {
      {"the root manifest", [] { return pack::smallest_pack(); }, "readiness workday absent"},
      {"the hunt without fitted art", [] { return pack::reference_hunt_pack(); }, "readiness fitted ancestry"},
      {"a readiness era", [] { return hunt_readiness_pack({.presentation = false}); },
       "readiness fitted ancestry"},
  };
  for (const auto& c : cases) {
    pack::Pack built = c.base();
    // Taken before add_readiness_era changes the root, and kept in a named string because the
    // approved content below only views it.
    const std::string predecessor = pack::pack_identity(built);
    pack::add_readiness_era(built, {.presentation = false}, "readiness-era-2.json");
    // With the hunt values unchanged, the step stops at the predecessor digest. Below, this base
    // is named as the approved predecessor, and the rule on the chain itself answers.
    EXPECT_EQ(walk(built), "readiness schema/exact predecessor") << c.name << ": the approved predecessor only";
    ApprovedContent approved = hunt_approved();
    approved.predecessor_sha256 = predecessor;
    EXPECT_EQ(walk_with(built, approved), c.text) << c.name;
  }
  ApprovedContent approved = hunt_approved();
  // A digest of the right form that is not the ancestor's, in a named string because the approved
  // content only views it.
  const std::string other(64, 'e');
  approved.fitted_ancestor_sha256 = other;
  EXPECT_EQ(walk_with(hunt_readiness_pack(), approved), "readiness fitted ancestry");
}

// The rules proof must be the approved one, a valid era over the approved clocks without a
// presentation, with the era's own predecessor.
TEST(ReadinessEra, RulesProof) {
  const pack::Pack reference = hunt_readiness_pack();
  const std::string proof = pack::find_file(reference, "readiness-rules-proof.json")->bytes;
  const std::string predecessor = pin_of(reference, "fitted-era.json");
  const std::string clocks = pin_of(reference, "readiness/definitions.json");
  struct Case {
    const char* name;
    std::string proof;
    std::string text;
  };
  // The clocks pin can serve as the proof's presentation because only its form and size are looked
  // at; the proof's presentation file is never opened.
  const std::vector<Case> cases = {
      {"the reference proof", proof, "admitted"},
      {"a proof with a presentation",
       "{\"schema\":\"velquor.v4.readiness-era/1\",\"predecessor\":" + predecessor + ",\"definitions\":" + clocks +
           ",\"presentation\":" + clocks + "}",
       "readiness immutable rule provenance"},
      {"a proof on another predecessor",
       "{\"schema\":\"velquor.v4.readiness-era/1\",\"predecessor\":" + pin_of(reference, "readiness/definitions.json") +
           ",\"definitions\":" + clocks + "}",
       "readiness schema/exact predecessor"},
      {"a proof over other clocks",
       "{\"schema\":\"velquor.v4.readiness-era/1\",\"predecessor\":" + predecessor +
           ",\"definitions\":{\"path\":\"d\",\"sha256\":\"" + std::string(64, '0') + "\",\"bytes\":61}}",
       "readiness metadata pin"},
      {"a proof that is no era", "[]", "invalid length 0"},
  };
  for (const auto& c : cases) {
    pack::Pack built = reference;
    ASSERT_TRUE(pack::replace_file(built, "readiness-rules-proof.json", c.proof));
    const std::string digest = hex_text(sha256_digest(as_bytes(c.proof)));
    // The changed proof is declared the approved one, so check_rules_proof gets past the size and
    // digest test to the checks on its content.
    ApprovedContent approved = hunt_approved();
    approved.rules_proof_bytes = c.proof.size();
    approved.rules_proof_sha256 = digest;
    EXPECT_EQ(walk_with(built, approved).substr(0, c.text.size()), c.text) << c.name;
  }
}

TEST(ReadinessEra, Definitions) {
  struct Case {
    std::string text;
    std::string outcome;
  };
  // The array text is 13 bytes long, so 1011 spaces bring it to 1024, the limit, and 1012 spaces
  // to 1025.
  const std::vector<Case> cases = {
      {pack::readiness_clocks_text(), "ok"},
      {"[4,60,120,41]", "ok"},
      {"[4,60,120,41,0]", "trailing characters"},
      {"{\"greatsword\":4,\"crouch_up\":61,\"prone_up\":120,\"transfer\":41}",
       "readiness definitions differ from approved source clocks"},
      {"[4,60,120,41]" + std::string(1011, ' '), "ok"},
      {"[4,60,120,41]" + std::string(1012, ' '), "readiness definitions bound"},
  };
  for (const auto& c : cases) {
    const auto d = check_readiness_definitions(as_bytes(c.text));
    // Success is turned into "ok" so that one comparison serves both outcomes.
    EXPECT_EQ((d ? std::string("ok") : d.error().text()).substr(0, c.outcome.size()), c.outcome) << c.text;
  }
}

}  // namespace
}  // namespace kq::content::readiness
