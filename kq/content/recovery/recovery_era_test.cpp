/*
 * Runs the checks of the recovery era over the compiled-in documents and over copies with one
 * thing changed, and compares each result by its exact text. The document tests call the terms,
 * cohort and death checks directly. The step tests write a small era into a temporary directory,
 * build a predecessor set in memory that fits it, and hand both to the admission. Since admission
 * stops at the first refusal, an expected text also fixes the order of the rules. The
 * predecessor's bytes must be the same wherever they are spelled out, because its digest is the
 * identity the era pins.
 */
#include "kq/content/recovery/recovery_era.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "kq/base/sha256.h"
#include "kq/content/chain/content_era.h"
#include "kq/platform/temp_dir.h"
#include "tools/content-pack/content_pack.h"

namespace kq::content::recovery {
namespace {

using platform::testing::TempDir;

// Folds success and refusal into one string, so a table of cases can hold the expected result as
// plain text. A Status goes through it as well as a Result with a value.
template <class T>
std::string outcome(const Result<T>& result) {
  return result ? "accepted" : result.error().text();
}

// The melee rules the compiled-in cohort fits.
MeleeRules fitting_melee() {
  // The spawn (-14000, 21500) lies inside both ranges, and 264 hit points are four hits of 66.
  // Cases below change one member of this at a time; depot_set repeats the same numbers for the
  // step tests.
  return {.qualification_only = true,
          .sword_base_damage = 66,
          .sword_critical_multiplier_percent = 150,
          .wolf_hp = 264,
          .bounds_east = {-20000, -10000},
          .bounds_north = {20000, 30000}};
}

// Parses and writes the text again without looking at its fields. The replacements in the reading
// test search for strings without spaces and so depend on this form.
std::string compact(std::string_view text) {
  return json::write_value(json::parse_value(text).value());
}

TEST(RecoveryDocuments, CompiledInDocumentsHoldTheirValues) {
  const Cohort cohort = json::read<Cohort>(compiled_recovery_cohort_text()).value();
  EXPECT_EQ(cohort.spawn, (Point{-14000, 21500, 42000}));
  EXPECT_EQ(cohort.maximum_lifetime_player_deaths, 4);
  const Terms terms = json::read<Terms>(compiled_recovery_terms_text()).value();
  EXPECT_EQ(terms.source_id, "cloverhollow.recovery.mvp.a");
  // A SHA-256 digest is 32 bytes, which is 64 hexadecimal digits.
  EXPECT_EQ(terms.producer_sha256.size(), 64u);
  EXPECT_EQ(terms.pads[1].envelope.max, (Point{-1900, 26600, 44435}));
  EXPECT_EQ(terms.dropped_definitions, (std::array<std::uint16_t, 7>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(RecoveryTerms, ComparedByValue) {
  const std::string text(compiled_recovery_terms_text());
  EXPECT_EQ(outcome(check_recovery_terms(text)), "accepted");
  EXPECT_EQ(outcome(check_recovery_terms(compact(text))), "accepted") << "other white space and key order";
  // The cases below are written by this same round trip, so it has to be accepted unchanged;
  // otherwise their refusals would prove nothing about the change.
  EXPECT_EQ(outcome(check_recovery_terms(json::write_canonical(json::read<Terms>(text).value()))), "accepted");

  struct Case {
    std::string name;
    std::function<void(Terms&)> change;
  };
  // Each change leaves a document that still reads, so the refusal comes from the comparison and
  // not from the reader. The digest case picks a letter that differs from whatever stands there,
  // and the swapped pads show that order counts even when the same two pads are present.
  const std::vector<Case> cases = {
      {"schema", [](Terms& t) { t.schema += "x"; }},
      {"producer digest", [](Terms& t) { t.producer_sha256[0] = t.producer_sha256[0] == 'a' ? 'b' : 'a'; }},
      {"temple", [](Terms& t) { t.temple = 2; }},
      {"one dropped definition", [](Terms& t) { t.dropped_definitions[6] = 7; }},
      {"returned percent", [](Terms& t) { t.returned_resource_percent[1] = 99; }},
      {"service envelope corner", [](Terms& t) { t.service_envelope.max[2] += 1; }},
      {"service facing", [](Terms& t) { t.service_facing_millionths = {1000000, 0}; }},
      {"a pad's source id", [](Terms& t) { t.pads[1].source_id = "cloverhollow.temple.return.003"; }},
      {"a pad's envelope", [](Terms& t) { t.pads[0].envelope.min[0] -= 1; }},
      {"pads swapped", [](Terms& t) { std::swap(t.pads[0], t.pads[1]); }},
  };
  for (const auto& c : cases) {
    // Read afresh for each case, so that changes do not add up.
    Terms terms = json::read<Terms>(text).value();
    c.change(terms);
    EXPECT_EQ(outcome(check_recovery_terms(json::write_canonical(terms))), "recovery receiving selection differs")
        << c.name;
  }

  // White space after the document is legal JSON, so padding changes the length alone. Exactly
  // 8192 bytes are accepted and 8193 are refused. The text must be no longer than the bound, or
  // the unsigned subtraction would wrap.
  std::string padded = text + std::string(kTermsBound - text.size(), ' ');
  EXPECT_EQ(outcome(check_recovery_terms(padded)), "accepted");
  EXPECT_EQ(outcome(check_recovery_terms(padded + " ")), "recovery terms reservation");
}

TEST(RecoveryCohort, ComparedByValueAndHeldToTheMeleeRules) {
  const std::string text(compiled_recovery_cohort_text());
  const std::string differs = "recovery cohort differs from the selected finite encounter";
  EXPECT_EQ(outcome(check_recovery_cohort(text, fitting_melee())), "accepted");
  EXPECT_EQ(outcome(check_recovery_cohort(compact(text), fitting_melee())), "accepted");

  // One case changes the document, the rules, or neither; `text` is the whole expected outcome.
  struct Case {
    std::string name;
    std::function<void(Cohort&)> cohort;
    std::function<void(MeleeRules&)> melee;
    std::string text;
  };
  // A generic lambda, so the one object fits both function types of a case.
  const auto none = [](auto&) {};
  // Both ends of a range belong to it: a range of only -14000 holds the spawn, and a maximum of
  // -14001 leaves it out by one. The critical multiplier needs at least 100, since 99 percent of
  // 66 is less than the 66 of a plain hit.
  const std::vector<Case> cases = {
      {"label off by one character", [](Cohort& c) { c.label.back() = 'X'; }, none, differs},
      {"spawn", [](Cohort& c) { c.spawn[2] += 1; }, none, differs},
      {"deaths", [](Cohort& c) { c.maximum_lifetime_player_deaths = 5; }, none, differs},
      {"wolf of other hit points", none, [](MeleeRules& m) { m.wolf_hp = 263; }, differs},
      {"sword of other damage", none, [](MeleeRules& m) { m.sword_base_damage = 65; }, differs},
      {"critical multiplier 99", none, [](MeleeRules& m) { m.sword_critical_multiplier_percent = 99; }, differs},
      {"critical multiplier 100", none, [](MeleeRules& m) { m.sword_critical_multiplier_percent = 100; }, "accepted"},
      {"not qualification only", none, [](MeleeRules& m) { m.qualification_only = false; }, differs},
      {"spawn on the east bounds", none, [](MeleeRules& m) { m.bounds_east = {-14000, -14000}; }, "accepted"},
      {"spawn on the north bounds", none, [](MeleeRules& m) { m.bounds_north = {21500, 21500}; }, "accepted"},
      {"spawn east of the bounds", none, [](MeleeRules& m) { m.bounds_east[1] = -14001; }, differs},
      {"spawn south of the bounds", none, [](MeleeRules& m) { m.bounds_north[0] = 21501; }, differs},
  };
  for (const auto& c : cases) {
    Cohort cohort = json::read<Cohort>(text).value();
    MeleeRules melee = fitting_melee();
    c.cohort(cohort);
    c.melee(melee);
    EXPECT_EQ(outcome(check_recovery_cohort(json::write_canonical(cohort), melee)), c.text) << c.name;
  }
  // Pads the text to 4097 bytes, one more than the bound. The text differs from the accepted one
  // in length only.
  EXPECT_EQ(outcome(check_recovery_cohort(text + std::string(kCohortBound + 1 - text.size(), ' '), fitting_melee())),
            "recovery cohort reservation");
}

TEST(RecoveryCohort, FiniteDeathDerivationRefusesWhatWouldWrapOrDivideByZero) {
  // The four numbers of the derivation; `fresh` is the new wolf's hit points.
  struct Case {
    std::uint16_t remaining, fresh, hit;
    std::uint8_t deaths;
    std::string text;
  };
  const std::string refused = "recovery finite death derivation";
  // The refused zero cases carry the count that the other wolf alone would give, 263 / 66 = 3 and
  // 131 / 66 = 1, so skipping the empty wolf would wrongly accept them. In the last case 65534 +
  // 65534 = 131068, whose low 8 bits are 252; a sum cut down to the width of the deaths field
  // would match.
  const std::vector<Case> cases = {
      {132, 264, 66, 4, "accepted"},  // 131 / 66 + 263 / 66 = 1 + 3
      {132, 264, 66, 5, refused},
      {1, 1, 1, 0, "accepted"},
      {0, 264, 66, 3, refused},  // 0 - 1 would wrap
      {132, 0, 66, 1, refused},
      {132, 264, 0, 0, refused},  // a hit of 0 divides by zero
      {65535, 65535, 1, static_cast<std::uint8_t>(131068 % 256), refused},  // the sum leaves 8 bits
  };
  for (const auto& c : cases) {
    // The other fields keep their defaults. The accepted cases show that the derivation does not
    // need them.
    Cohort cohort;
    cohort.original_wolf_remaining_hp = c.remaining;
    cohort.new_wolf_hp = c.fresh;
    cohort.minimum_surviving_hit = c.hit;
    cohort.maximum_lifetime_player_deaths = c.deaths;
    EXPECT_EQ(outcome(check_finite_death_derivation(cohort)), c.text)
        << c.remaining << " " << c.fresh << " " << c.hit;
  }
}

TEST(RecoveryDocuments, Reading) {
  const std::string cohort(compact(compiled_recovery_cohort_text()));
  // Changes the first match only. A search string that no longer occurs fails the expectation, and
  // std::string::replace then throws at npos, so a stale case cannot pass on unchanged text.
  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  const std::string terms = compact(compiled_recovery_terms_text());
  struct Case {
    std::string name;
    std::function<bool()> reads;
    std::string contains;
  };
  // Gives "read" on success. None of the searched error texts occurs in that word, so a document
  // accepted by mistake fails its case.
  auto cohort_error = [](const std::string& text) {
    const auto r = json::read<Cohort>(text);
    return r ? std::string("read") : r.error().text();
  };
  auto terms_error = [](const std::string& text) {
    const auto r = json::read<Terms>(text);
    return r ? std::string("read") : r.error().text();
  };
  // A struct also reads from a plain array, with its values in the order of its field list: unit
  // 8, the spawn, seed 8, wolf 4, then 132, 264, 66 and 4.
  const std::string array = "[\"s\",\"l\",8,[1,2,3],8,4,132,264,66,4]";
  EXPECT_EQ(cohort_error(array), "read");
  // Nine values are reported with the count wanted. An eleventh is reported differently, as
  // trailing characters, because the reader stops after the tenth.
  EXPECT_NE(cohort_error("[\"s\",\"l\",8,[1,2,3],8,4,132,264,66]").find("struct Cohort with 10 elements"), std::string::npos);
  EXPECT_NE(cohort_error("[\"s\",\"l\",8,[1,2,3],8,4,132,264,66,4,1]").find("trailing characters"), std::string::npos);
  // A repeated field is refused; neither the first nor the last value wins.
  EXPECT_NE(cohort_error(replaced(cohort, "\"label\":", "\"label\":\"x\",\"label\":")).find("duplicate field `label`"),
            std::string::npos);
  EXPECT_NE(cohort_error(replaced(cohort, "\"seed\":8,", "")).find("missing field `seed`"), std::string::npos);
  EXPECT_NE(cohort_error(replaced(cohort, "\"schema\"", "\"Schema\"")).find("unknown field `Schema`"), std::string::npos);
  // The rest of the old label becomes the value of a field `x`, which keeps the text well-formed.
  // The null comes first, so its type is reported before the unknown field is reached.
  EXPECT_NE(cohort_error(replaced(cohort, "\"label\":\"Recovery", "\"label\":null,\"x\":\"")).find("invalid type"),
            std::string::npos);

  // A number outside the member's type is an invalid value: -1 for an unsigned temple, 256 for a
  // percent of 8 bits. A number with a fraction part is an invalid type, even when it is 1.0.
  EXPECT_NE(terms_error(replaced(terms, "\"temple\":1", "\"temple\":-1")).find("invalid value"), std::string::npos);
  EXPECT_NE(terms_error(replaced(terms, "\"home_cell\":1", "\"home_cell\":1.0")).find("invalid type"), std::string::npos);
  EXPECT_NE(terms_error(replaced(terms, "[100,100,100]", "[256,100,100]")).find("invalid value"), std::string::npos);
  EXPECT_NE(terms_error(replaced(terms, "[100,100,100]", "[100,100]")).find("an array of length 3"), std::string::npos);
  EXPECT_NE(terms_error(replaced(terms, "[0,1,2,3,4,5,6]", "[0,1,2,3,4,5]")).find("an array of length 7"), std::string::npos);
  EXPECT_NE(terms_error(replaced(terms, "[0,1,2,3,4,5,6]", "[0,1,2,3,4,5,6,7]")).find("trailing characters"), std::string::npos);
  // The 8 skips the characters of the search string itself. The cut keeps the closing brace of the
  // first pad and then closes the array and the document, leaving one pad. Fields after the pads
  // are lost too, but the short array is reported first.
  const auto pads = terms.find("\"pads\":[") + 8;
  EXPECT_NE(terms_error(terms.substr(0, terms.find("},{", pads) + 1) + "]}").find("an array of length 2"),
            std::string::npos);
  // An envelope whose corners are out of order reads.
  EXPECT_EQ(terms_error(replaced(terms, "\"max\":[-3400,28500,44435],\"min\":[-4600,26800,42385]",
                                 "\"max\":[-4600,26800,42385],\"min\":[-3400,28500,44435]")),
            "read");
  // Unknown names are refused inside nested objects as well.
  EXPECT_NE(terms_error(replaced(terms, "\"min\":[-4600", "\"mid\":[-4600")).find("unknown field `mid`"), std::string::npos);
}

// ---- the step ----

// An era's own files in a temporary directory, and the era document.
struct Files {
  // The admission reads the terms and the cohort from here, so a Files must live until the call
  // returns.
  TempDir dir;
  // The exact bytes of the document; the admitted set takes their digest as its identity.
  std::string era;
};

// The pin is computed from the same bytes that are written, and its path is relative to the era's
// directory.
std::string pin(const std::string& path, const std::string& bytes) { return content_pack::pin_json({path, bytes}); }

// Binary mode keeps a newline one byte on every platform, as the pinned length and digest need.
// The temporary stream closes at the end of the statement, so the file is complete before it is
// read.
void write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The era's own files in a directory; `predecessor` stands for the depot era document.
void write_era_files(Files& f, const std::string& terms = std::string(compiled_recovery_terms_text()),
                     const std::string& cohort = std::string(compiled_recovery_cohort_text())) {
  const std::string predecessor = "{\"schema\":\"velquor.v4.depot-era/1\"}\n";
  write(f.dir / "depot-era.json", predecessor);
  write(f.dir / "terms.json", terms);
  write(f.dir / "cohort.json", cohort);
  // Pins whatever texts were passed in. Changed terms therefore match their own pin and get as far
  // as the comparison by value.
  f.era = "{\"schema\":\"velquor.v4.player-recovery-era/1\",\"predecessor\":" + pin("depot-era.json", predecessor) +
          ",\"terms\":" + pin("terms.json", terms) + ",\"cohort\":" + pin("cohort.json", cohort) + "}\n";
  write(f.dir / "recovery-era.json", f.era);
}

// A set standing on the depot era: the identity the era pins, a workday, resupply and depot
// part, 154 placements and seven doors in force, and a melee part.
ContentSet depot_set(const std::string& depot_document) {
  ContentSet set;
  set.current_identity = sha256_digest(as_bytes(depot_document));
  set.manifest.placements.resize(154);
  set.workday.emplace();
  set.workday->resupply_part.emplace();
  // The depot identity equals the current one, which says that nothing stands between the depot
  // and this era. A case that changes only one of the two breaks that.
  set.workday->resupply_part->depot = set.current_identity;
  set.workday->resupply_part->doors.doors.resize(7);
  set.workday->melee_part.emplace();
  melee::Definitions& d = set.workday->melee_part->definitions;
  d.qualification_only = true;
  d.sword.base_damage = 66;
  d.sword.critical_multiplier_percent = 150;
  d.wolf_hp = 264;
  d.bounds_east = {-20000, -10000};
  d.bounds_north = {20000, 30000};
  return set;
}

Result<ContentSet> admit(const Files& f, const std::function<void(ContentSet&)>& change = {}) {
  ContentSet set = depot_set("{\"schema\":\"velquor.v4.depot-era/1\"}\n");
  // An empty function tests false, so leaving out `change` admits the fitting set.
  if (change) change(set);
  const Era era = KQ_TRY(json::read<Era>(f.era));
  // The admission expects a canonical root, and a temporary directory may be reached through a
  // symbolic link.
  return admit_recovery_era(std::move(set), std::filesystem::canonical(f.dir.path()), era, as_bytes(f.era));
}

TEST(RecoveryEra, AdmittedOverTheDepot) {
  Files f;
  write_era_files(f);
  const Identity depot = sha256_digest(as_bytes(std::string("{\"schema\":\"velquor.v4.depot-era/1\"}\n")));
  const auto set = admit(f);
  ASSERT_TRUE(set) << set.error().text();
  // The era becomes the top of the chain: the current identity moves from the depot document's
  // digest to that of the era's own bytes.
  EXPECT_EQ(set->current_identity, sha256_digest(as_bytes(f.era)));
  ASSERT_TRUE(set->workday->recovery_part);
  const RecoveryPart& part = *set->workday->recovery_part;
  EXPECT_EQ(part.identity, set->current_identity);
  EXPECT_EQ(part.predecessor_identity, depot);
  EXPECT_FALSE(part.scene || part.scene_record);
  EXPECT_EQ(part.cohort.new_wolf_hp, 264);
  EXPECT_EQ(part.terms.pads[0].id, 1);
  // A melee whose wolf has other hit points fits no pack.
  EXPECT_EQ(outcome(admit(f, [](ContentSet& s) { s.workday->melee_part->definitions.wolf_hp = 263; })),
            "recovery cohort differs from the selected finite encounter");
  // A second recovery era on the same chain.
  ContentSet again = *set;
  (*again.workday->resupply_part->depot) = again.current_identity;
  // The era still pins the depot document, while the set's current identity is now the era's. That
  // mismatch is refused before the recovery part already present is looked at.
  EXPECT_EQ(outcome(admit_recovery_era(std::move(again), std::filesystem::canonical(f.dir.path()),
                                       json::read<Era>(f.era).value(), as_bytes(f.era))),
            "recovery predecessor identity");
}

TEST(RecoveryEra, PredecessorRules) {
  Files f;
  write_era_files(f);
  const std::string closure = "recovery exact predecessor closure";
  struct Case {
    std::string name;
    std::function<void(ContentSet&)> change;
    std::string text;
  };
  // The cases follow the order of the rules. For an era in between, only the recorded depot
  // identity changes, so the pinned predecessor still matches and the closure rule has to notice.
  // In the doors case the resupply part keeps its fitting seven, yet the scene record's 15 are the
  // ones counted.
  const std::vector<Case> cases = {
      {"another predecessor", [](ContentSet& s) { s.current_identity[0] ^= 1; }, "recovery predecessor identity"},
      {"no workday", [](ContentSet& s) { s.workday.reset(); }, "recovery requires workday"},
      {"no resupply", [](ContentSet& s) { s.workday->resupply_part.reset(); }, "recovery requires depot"},
      {"no depot", [](ContentSet& s) { s.workday->resupply_part->depot.reset(); }, "recovery requires depot"},
      {"a recovery part already", [](ContentSet& s) { s.workday->recovery_part.emplace(); }, closure},
      {"an era between the depot and the recovery",
       [](ContentSet& s) { (*s.workday->resupply_part->depot)[0] ^= 1; }, closure},
      {"153 placements", [](ContentSet& s) { s.manifest.placements.pop_back(); }, closure},
      {"the scene's doors win over the resupply era's",
       [](ContentSet& s) {
         s.workday->resupply_part->scene_record.emplace();
         s.workday->resupply_part->scene_record->doors.doors.resize(15);
       },
       closure},
      {"four doors", [](ContentSet& s) { s.workday->resupply_part->doors.doors.resize(4); }, closure},
      {"no melee, after the terms and the cohort file", [](ContentSet& s) { s.workday->melee_part.reset(); },
       "recovery requires melee"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(admit(f, c.change)), c.text) << c.name;
  }
}

TEST(RecoveryEra, TermsAreJudgedBeforeTheMeleePartIsAsked) {
  std::string terms(compiled_recovery_terms_text());
  // Searches the text as compiled in, with a space after the colon; 11 is the length of the
  // replaced piece. Both strings are equally long.
  terms.replace(terms.find("\"temple\": 1"), 11, "\"temple\": 2");
  Files f;
  write_era_files(f, terms);
  // Two things are wrong here, the terms and the absent melee part; the text shows which is judged
  // first.
  EXPECT_EQ(outcome(admit(f, [](ContentSet& s) { s.workday->melee_part.reset(); })),
            "recovery receiving selection differs");
  Files missing;
  write_era_files(missing);
  std::filesystem::remove(missing.dir / "cohort.json");
  EXPECT_NE(outcome(admit(missing, [](ContentSet& s) { s.workday->melee_part.reset(); })),
            "recovery requires melee");
}

TEST(RecoveryEra, DescriptorBoundsComeBeforeAnyFile) {
  struct Case {
    std::string from, to, text;
  };
  const std::vector<Case> cases = {
      {"player-recovery-era/1", "player-recovery-era/2", "recovery era reservation"},
      {"\"bytes\":1421", "\"bytes\":8193", "recovery era reservation"},
  };
  Files f;
  write_era_files(f);
  // With the predecessor gone, a step that loaded it before checking the descriptor would report
  // something else.
  std::filesystem::remove(f.dir / "depot-era.json");
  for (const auto& c : cases) {
    std::string era = f.era;
    const auto at = era.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    era.replace(at, c.from.size(), c.to);
    // Another schema is not dispatched here at all, so the step is called directly.
    EXPECT_EQ(outcome(check_recovery_era(f.dir / "recovery-era.json", Bytes(era.begin(), era.end()), 0, false)),
              c.text);
  }
  // The cohort's bound is 4096 bytes.
  std::string era = f.era;
  const std::string cohort_bytes = "\"bytes\":" + std::to_string(compiled_recovery_cohort_text().size());
  // The search runs from the end because the cohort's pin is the last one; an earlier pin could
  // have the same length.
  era.replace(era.rfind(cohort_bytes), cohort_bytes.size(), "\"bytes\":4097");
  write(f.dir / "recovery-era.json", era);
  // This schema is unchanged, so the case can go through the dispatcher, which reads the rewritten
  // file.
  EXPECT_EQ(outcome(check_content_era(f.dir / "recovery-era.json", 0, false)), "recovery era reservation");
}

}  // namespace
}  // namespace kq::content::recovery
