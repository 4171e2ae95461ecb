/*
 * Runs the fitted era step on whole packs written to temporary directories, mostly on the short
 * hunt chain with its own context and walk. Admitted packs are checked member by member in the
 * returned content set; refused ones are compared by the text that `outcome` gives. The rule cases
 * start from a good pack and change one thing, so the error shows which stage stopped it. One test
 * goes through the closure instead, with the program's own stable base.
 */
#include "kq/content/fitted/fitted_weapon_era.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/content/chain/content_closure.h"
#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/chain/era_test_support.h"
#include "kq/content/fitted/fitted_art_check.h"
#include "kq/content/fitted/fitted_test_support.h"
#include "kq/platform/temp_dir.h"
#include "tools/content-pack/fitted_pack.h"
#include "tools/content-pack/presentation_pack.h"

namespace kq::content::fitted {
namespace {

namespace pack = kq::content_pack;
using platform::testing::TempDir;
using content::testing::outcome;
using testing::hunt_base_pack;
using testing::hunt_context;
using testing::hunt_fitted_pack;
using testing::walk_hunt_fitted;

// Digests are computed here from the file bytes, so the step's digests are compared with values it
// did not produce itself.
std::string sha256_hex(std::string_view bytes) { return hex_lower(sha256_digest(as_bytes(bytes))); }

// The pack written to a fresh directory and its root, a fitted era on the hunt era, stepped there
// against the hunt context.
Result<ContentSet> step(const pack::Pack& built, std::uint8_t depth = 0, bool full_load = false) {
  // The directory belongs to this call, so callers look only at the outcome; the test that
  // compares `pack_root` keeps a directory of its own.
  TempDir dir;
  KQ_TRY(pack::write_pack(dir.path(), built));
  return check_fitted_weapon_era(dir / built.root, to_bytes(pack::find_file(built, built.root)->bytes), depth,
                                 full_load, hunt_context(), walk_hunt_fitted);
}

TEST(FittedWeaponEra, BothVersionsAreAdmittedAboveTheStableBase) {
  const std::string base = pack::pack_identity(hunt_base_pack());
  // 0 gives a version 1 envelope, 1 and 3 give version 2 with a history; with the flag off and on
  // that makes six runs.
  for (const int generations : {0, 1, 3}) {
    for (const bool full_load : {false, true}) {
      SCOPED_TRACE(std::to_string(generations) + (full_load ? " with the flag" : ""));
      TempDir dir;
      const pack::Pack p = hunt_fitted_pack(generations);
      ASSERT_TRUE(pack::write_pack(dir.path(), p));
      const auto set = check_fitted_weapon_era(dir / p.root, to_bytes(p.files.back().bytes), 0, full_load,
                                               hunt_context(), walk_hunt_fitted);
      ASSERT_TRUE(set) << set.error().text();
      EXPECT_EQ(hex_text(set->current_identity), pack::pack_identity(p));
      ASSERT_TRUE(set->workday);
      const WorkdayPart& w = *set->workday;
      ASSERT_TRUE(w.fitted_weapon_part);
      const FittedWeaponPart& fitted = *w.fitted_weapon_part;
      EXPECT_EQ(fitted.identity, set->current_identity);
      EXPECT_EQ(hex_text(fitted.base), base);
      // The step stores the canonical parent, so the temporary path is made canonical too before
      // the two are compared.
      EXPECT_EQ(fitted.art.pack_root, std::filesystem::canonical(dir.path()));
      EXPECT_EQ(hex_text(fitted.art.art_digest), sha256_hex(pack::find_file(p, "fitted-art.json")->bytes));
      EXPECT_EQ(fitted.art.fits.size(), 2u);
      // The chain's links end both lists, from the base through every generation.
      const std::size_t n = static_cast<std::size_t>(generations) + 1;
      // The sizes are asserted first because the iterators below step back n places from the end:
      // 1 link for 0 generations, 4 links for 3.
      ASSERT_GE(w.admitted_links.size(), n);
      ASSERT_GE(w.ancestry_links.size(), n);
      const std::vector<Link> tail(w.ancestry_links.end() - static_cast<std::ptrdiff_t>(n), w.ancestry_links.end());
      EXPECT_EQ(std::vector<Link>(w.admitted_links.end() - static_cast<std::ptrdiff_t>(n), w.admitted_links.end()), tail);
      EXPECT_EQ(hex_text(tail.front().predecessor), base);
      EXPECT_EQ(tail.back().successor, set->current_identity);
      // Each link must start where the one before it ended. With n = 1 there is no pair to compare
      // and the loop does not run.
      for (std::size_t i = 1; i < n; ++i) EXPECT_EQ(tail[i].predecessor, tail[i - 1].successor);
      EXPECT_EQ(hex_text(*find_loaded_ancestor(w, set->current_identity)), base);
      // The flag reached the chain below: the workday era keeps its definitions only with it.
      EXPECT_EQ(w.definitions.has_value(), full_load);
      // The scene below is unchanged.
      EXPECT_EQ(set->manifest.schema, "velquor.v4.hunt-presentation/1");
    }
  }
}

// The program's own stable base: the reference chain's fitted era, walked by the closure as the
// program walks it.
TEST(FittedWeaponEra, ReferenceChainIsAdmittedByTheClosure) {
  const pack::Pack reference = pack::reference_fitted_pack();
  {
    TempDir dir;
    ASSERT_TRUE(pack::write_pack(dir.path(), reference));
    const auto set = check_content_closure(dir / reference.root);
    ASSERT_TRUE(set) << set.error().text();
    ASSERT_TRUE(set->workday->fitted_weapon_part);
    EXPECT_EQ(hex_text(set->workday->fitted_weapon_part->base), program_context().stable_base_sha256);
  }
  // One broken document: the art's male fit changed away from the contract.
  TempDir dir;
  // A copy is changed, so the reference pack keeps the documents that were admitted above.
  pack::Pack broken = reference;
  // The expected error is a rule of the art check and not a hash mismatch, so the pins above must
  // have followed the edit.
  ASSERT_TRUE(pack::replace_in_file(broken, "fitted-art.json", "\"playable\":true", "\"playable\":false"));
  ASSERT_TRUE(pack::write_pack(dir.path(), broken));
  EXPECT_EQ(outcome(check_content_closure(dir / broken.root)), "fitted invariant fit/rest/grip/clock/layer");
}

// Cases that change the envelope or the pack before it is admitted.
TEST(FittedWeaponEra, StepRules) {
  const std::string base_sha(hunt_context().stable_base_sha256);
  // The same digest in capitals is refused for its form, with the pin error, and not as another
  // base.
  std::string upper_base = base_sha;
  // The cast to unsigned char keeps a negative char away from toupper, where it would be undefined
  // behaviour.
  for (char& c : upper_base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The closing brace is part of the text, so the match is a `bytes` member that ends its pin and
  // not a longer number beginning with the same digits.
  const std::string base_bytes = "\"bytes\":" + std::to_string(hunt_context().stable_base_bytes) + "}";
  // The return type is spelled out because a plain lambda would return a copy of the string, and
  // the cases' edits would be lost.
  const auto envelope = [](pack::Pack& p) -> std::string& { return p.files.back().bytes; };
  // Changes the first occurrence only. The assertion leaves just this lambda when the text is
  // absent, but the test is still marked as failed.
  const auto replace = [](std::string& text, std::string_view from, std::string_view to) {
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  const auto art_pin = [](const pack::Pack& p) { return pack::pin_json(*pack::find_file(p, "fitted-art.json")); };
  // Bounds come in pairs where possible: 16384 bytes of envelope pass and 16385 do not. Padding
  // with spaces changes the length while the JSON stays valid.
  const struct {
    const char* name;
    int generations;
    std::function<void(pack::Pack&)> change;
    std::string expected;  // the beginning of the outcome
  } cases[] = {
      {"envelope of 16384 bytes", 0, [&](pack::Pack& p) { envelope(p).resize(16384, ' '); }, "admitted"},
      {"envelope of 16385 bytes", 0, [&](pack::Pack& p) { envelope(p).resize(16385, ' '); }, "fitted envelope byte bound"},
      {"version 1 with a history", 0,
       [&](pack::Pack& p) { replace(envelope(p), "}\n", ",\"history\":" + art_pin(p) + "}\n"); },
       "unknown field `history`"},
      {"version 2 without a history", 1,
       [&](pack::Pack& p) {
         std::string& e = envelope(p);
         // History is the last member, so cutting at its comma and closing the object again leaves
         // a well-formed envelope that lacks only that key.
         e = e.substr(0, e.find(",\"history\"")) + "}\n";
       },
       "missing field `history`"},
      {"not JSON", 0, [&](pack::Pack& p) { envelope(p) += "x"; }, "trailing characters"},
      {"base of another length", 0, [&](pack::Pack& p) { replace(envelope(p), base_bytes, "\"bytes\":999}"); },
       "fitted stable te3 base"},
      {"base of another digest", 0,
       [&](pack::Pack& p) { replace(envelope(p), base_sha, std::string(64, 'e')); }, "fitted stable te3 base"},
      {"base digest in upper case", 0, [&](pack::Pack& p) { replace(envelope(p), base_sha, upper_base); },
       "fitted file pin/path"},
      {"art pin of 65537 bytes", 0,
       [&](pack::Pack& p) {
         const std::string pin = art_pin(p);
         // Keeps the pin up to its last colon, the one before the byte count, and writes a new
         // count. The file itself stays short, because the bound is checked on the pin before the
         // file is read.
         std::string big = pin.substr(0, pin.rfind(':') + 1) + "65537}";
         replace(envelope(p), pin, big);
       },
       "fitted art byte bound"},
      {"art of 65536 bytes", 0,
       [&](pack::Pack& p) {
         std::string art = pack::find_file(p, "fitted-art.json")->bytes;
         // Exactly at the bound: one byte more is the case above. The padding is whitespace after
         // the document, which the parser accepts.
         art.resize(65536, ' ');
         ASSERT_TRUE(pack::replace_file(p, "fitted-art.json", art));
       },
       "admitted"},
      {"art pin escaping the pack", 0,
       [&](pack::Pack& p) { replace(envelope(p), "\"fitted-art.json\"", "\"../art.json\""); }, "fitted file pin/path"},
      {"history pin of 0 bytes", 1,
       [&](pack::Pack& p) {
         const std::string pin = pack::pin_json(*pack::find_file(p, "fitted/history.json"));
         // A count of zero is refused by the general pin check, ahead of the history bound.
         replace(envelope(p), pin, pin.substr(0, pin.rfind(':') + 1) + "0}");
       },
       "fitted file pin/path"},
      {"history pin over the bound", 1,
       [&](pack::Pack& p) {
         const std::string pin = pack::pin_json(*pack::find_file(p, "fitted/history.json"));
         // One more than kHistoryPinBound, 1048576; no file of that size is needed.
         replace(envelope(p), pin, pin.substr(0, pin.rfind(':') + 1) + "1048577}");
       },
       "fitted history byte bound"},
      {"art file changed on disk", 0,
       [&](pack::Pack& p) { pack::put_file(p, "fitted-art.json", pack::find_file(p, "fitted-art.json")->bytes + " "); },
       "asset length"},
      {"history check: current predecessor", 2,
       [&](pack::Pack& p) {
         std::string& e = envelope(p);
         // The searched text is 22 characters long, so `at` is the first of the 64 digest
         // characters and the replacement keeps the envelope's length.
         const auto at = e.find("\"predecessor_sha256\":\"") + 22;
         e.replace(at, 64, std::string(64, '1'));
       },
       "fitted current exact predecessor"},
      {"a bank file changed after the history check", 0,
       [&](pack::Pack& p) {
         std::string bank = pack::find_file(p, "fitted/male_adult_thin/core.bank")->bytes;
         // Flipping one bit keeps the length, so the file passes the length comparison and fails
         // on its hash. In the art case above an added space fails on the length.
         bank[0] = static_cast<char>(bank[0] ^ 1);
         pack::put_file(p, "fitted/male_adult_thin/core.bank", bank);
       },
       "asset hash"},
      {"a bank file missing", 0,
       [&](pack::Pack& p) {
         std::erase_if(p.files, [](const pack::PackFile& f) { return f.path == "fitted/female_adult_thin/upright.bank"; });
       },
       "No such file"},
      {"the sword file missing (not reserved)", 0,
       [&](pack::Pack& p) {
         // The step verifies just the pins that fitted_art_pins returns; the sword is not among
         // them, so its absence does not stop admission.
         std::erase_if(p.files, [](const pack::PackFile& f) { return f.path == "fitted/male_adult_thin/sword.bin"; });
       },
       "admitted"},
      {"the base file missing", 0,
       [&](pack::Pack& p) {
         const std::string base = testing::hunt_stable_base().path;
         std::erase_if(p.files, [&](const pack::PackFile& f) { return f.path == base; });
       },
       "No such file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh pack for each case, so no change carries over into the next.
    pack::Pack p = hunt_fitted_pack(c.generations);
    c.change(p);
    const std::string got = outcome(step(p));
    // The expected text may also stand inside the outcome, so a case need not spell out what
    // precedes a system message such as "No such file".
    EXPECT_TRUE(got.starts_with(c.expected) || got.find(c.expected) != std::string::npos) << got;
  }
}

TEST(FittedWeaponEra, DepthAndParent) {
  const pack::Pack p = hunt_fitted_pack(0);
  // The base is loaded one level deeper: a fitted era at the deepest level cannot load it.
  EXPECT_EQ(outcome(step(p, 22)), "content era depth");
  const Bytes bytes = to_bytes(p.files.back().bytes);
  // A bare file name has an empty parent path, so the step ends before the envelope is parsed.
  EXPECT_EQ(outcome(check_fitted_weapon_era("fitted-era.json", bytes, 0, false)), "fitted parent");
}

// What the base below must be, through another stable base.
TEST(FittedWeaponEra, BaseRules) {
  // Makes the pack's root the stable base of a context built for it, puts a version 1 fitted era
  // on top and returns the outcome of that step.
  const auto over = [](pack::Pack p) {
    // Copied before the new era is added, because afterwards `p.root` names the fitted envelope
    // and the file list may have moved.
    const pack::PackFile base = *pack::find_file(p, p.root);
    pack::add_fitted_era(p, 0, "fitted-above.json");
    TempDir dir;
    EXPECT_TRUE(pack::write_pack(dir.path(), p));
    const std::string sha = sha256_hex(base.bytes);
    const Context context{sha, base.bytes.size(), nullptr};
    // Two contexts are at work: the upper step uses the one made here, while walk_hunt_fitted
    // holds a fitted base to the hunt context. That lets the fitted base below pass on its own, so
    // the refusal comes from the upper step.
    return outcome(
        check_fitted_weapon_era(dir / p.root, to_bytes(p.files.back().bytes), 0, false, context, walk_hunt_fitted));
  };
  // Below the workday era.
  pack::Pack equipment = pack::smallest_pack();
  pack::add_reference_equipment_eras(equipment);
  EXPECT_EQ(over(equipment), "fitted workday absent");
  // Above a fitted era.
  EXPECT_EQ(over(hunt_fitted_pack(0)), "fitted base already has art");
  // Above an era that links back to the one below it: the ancestry ends below the base.
  pack::Pack presentation = pack::reference_workday_pack();
  pack::add_presentation_era(presentation);
  EXPECT_EQ(over(presentation), "fitted visual ancestry");
  // The workday era itself is a base the ancestry ends at.
  EXPECT_EQ(over(pack::reference_workday_pack()), "admitted");
}

}  // namespace
}  // namespace kq::content::fitted
