// The reference chain from the root manifest through the recovery scene to the expedition,
// admitted by the closure with the notice catalogue selected and its placement checked.
#include <gtest/gtest.h>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/content/chain/content_closure.h"
#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/era_test_support.h"
#include "kq/content/expedition/expedition_era_fixture.h"
#include "kq/content/expedition/expedition_pins.h"
#include "kq/content/notice/notice_selection.h"
#include "tools/content-pack/expedition_pack.h"

namespace kq::content::expedition {
namespace {

namespace cp = kq::content_pack;

using content::testing::admit_closure;
using content::testing::outcome;
using testing::built;
using testing::ExpeditionEra;
using testing::text_of;

const cp::ReferenceExpedition& reference() {
  static const cp::ReferenceExpedition built = cp::reference_expedition();
  return built;
}

TEST(ExpeditionChain, ReferenceChainIsAdmittedByTheClosure) {
  const cp::Pack& pack = reference().pack;
  ASSERT_EQ(pack.root, "expedition-era.json");

  auto set = admit_closure(pack);
  ASSERT_TRUE(set) << set.error().text();
  EXPECT_EQ(hex_lower(set->current_identity), cp::pack_identity(pack));
  EXPECT_EQ(hex_lower(set->current_identity), compiled_expedition_pins().era);
  ASSERT_TRUE(set->workday && set->workday->expedition_part && set->workday->recovery_part);
  EXPECT_EQ(hex_lower(set->workday->expedition_part->contract.predecessor_digest), reference().digests.predecessor);
  EXPECT_EQ(set->workday->recovery_part->scene, set->workday->expedition_part->contract.predecessor_digest);
  EXPECT_EQ(set->manifest.placements.size(), 2075u);

  // The expedition's identity selects the catalogue, whose board the expedition scene keeps
  // from the recovery scene: the placement check runs on the admitted set and refuses a board
  // that moved.
  ASSERT_TRUE(set->workday->notice_catalogue);
  EXPECT_EQ(set->workday->notice_catalogue->scene_sha256, reference().digests.predecessor);
  EXPECT_NE(selected_notice_digest(set->current_identity, compiled_notice_sources()), Digest{});
  set->workday->notice_catalogue.reset();
  ContentSet moved = *set;
  for (auto& placement : moved.manifest.placements) {
    if (placement.id == cp::kNoticeBoardId) placement.position[2] -= 1.0F;
  }
  EXPECT_EQ(outcome(check_closure_rules(std::move(moved))), "notice scene placement differs");
  const auto again = check_closure_rules(std::move(*set));
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_TRUE(again->workday->notice_catalogue);
}

// A broken expedition document: re-pinned up to the era document, which is then not the one the
// program admits; written in place of the pinned file, the file's pin no longer holds.
TEST(ExpeditionChain, ABrokenExpeditionDocumentIsRefusedByTheClosure) {
  struct Case {
    const char* name;
    bool repin;
    std::string text;
  };
  const Case cases[] = {
      {"re-pinned", true, "selected expedition component identity/reservation"},
      {"in place", false, "asset hash"},
  };
  for (const auto& c : cases) {
    cp::Pack pack = reference().pack;
    const std::string path = "expedition/dialogue.json";
    std::string dialogue = cp::find_file(pack, path)->bytes;
    dialogue.replace(dialogue.find("Oren Easthedge"), 14, "Oren Eastgate!");
    if (c.repin) {
      ASSERT_TRUE(cp::replace_file(pack, path, dialogue)) << c.name;
    } else {
      cp::put_file(pack, path, dialogue);
    }
    EXPECT_EQ(outcome(admit_closure(pack)), c.text) << c.name;
  }
}

// The expedition era step run by the closure and by the dispatcher, over the era fixture's
// reference expedition.
TEST_F(ExpeditionEra, ClosureSelectsTheCatalogueForTheExpedition) {
  const EraSources s = sources(built().digests);
  auto set = run(reference_dir(), s);
  ASSERT_TRUE(set) << set.error().text();
  set->workday->notice_catalogue.reset();
  const std::string_view selectable[] = {built().digests.era};
  const std::string pin = hex_lower(sha256_digest(as_bytes(built().catalogue)));
  const NoticeSources notices{built().catalogue, pin, selectable, s.notice_pins};
  EmbeddedDocuments documents(EmbeddedDocuments::compiled_texts());
  const auto admitted = check_closure_rules(documents, notices, *set);
  ASSERT_TRUE(admitted) << admitted.error().text();
  EXPECT_TRUE(admitted->workday->notice_catalogue);

  // The placement check really runs: a board that moved is refused.
  ContentSet moved = *set;
  for (auto& placement : moved.manifest.placements) {
    if (placement.id == cp::kNoticeBoardId) placement.position[0] += 1.0F;
  }
  EXPECT_EQ(text_of(check_closure_rules(documents, notices, moved)), "notice scene placement differs");
}

TEST_F(ExpeditionEra, DispatcherSelectsTheStep) {
  // The program's pins are the builder's: the dispatcher runs the step over the chain below.
  const auto set = check_content_era(reference_dir() / "expedition-era.json", 0, false);
  ASSERT_TRUE(set) << set.error().text();
  EXPECT_TRUE(set->workday->expedition_part);
  const Pins compiled = compiled_expedition_pins();
  const cp::ExpeditionDigests& d = built().digests;
  for (auto [pin, digest] : {std::pair{compiled.era, &d.era}, {compiled.predecessor, &d.predecessor},
                             {compiled.presentation, &d.presentation}, {compiled.source_contract, &d.source_contract},
                             {compiled.definitions, &d.definitions}, {compiled.appearance, &d.appearance},
                             {compiled.dialogue, &d.dialogue}, {compiled.selection, &d.selection},
                             {compiled.producer, &d.producer}}) {
    EXPECT_EQ(pin, *digest);
  }
  // The compiled-in catalogue names the scene, its physical record and the board model.
  EXPECT_EQ(compiled_notice_catalogue_text(), built().catalogue);
  EXPECT_EQ(compiled_notice_pins().scene_sha256, built().notice.scene);
  EXPECT_EQ(compiled_notice_pins().physical_sha256, built().notice.physical);
  EXPECT_EQ(compiled_notice_pins().model_sha256, built().notice.model);
}

}  // namespace
}  // namespace kq::content::expedition
