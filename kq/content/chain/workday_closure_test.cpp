// The closure rules over real chains that hold a workday part: the notice identity follows the
// loaded chain, and the service hours are checked against the offers and routines it carries.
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
#include "tools/content-pack/content_pack.h"

namespace kq::content {
namespace {

namespace pack = kq::content_pack;
using platform::testing::TempDir;
using content::testing::admit_closure;
using content::testing::outcome;

pack::Pack workday_chain() { return pack::reference_workday_pack(); }

TEST(WorkdayClosure, ReferenceChainIsAdmitted) {
  const pack::Pack built = workday_chain();
  const auto set = admit_closure(built);
  ASSERT_TRUE(set) << set.error().text();
  // An ASSERT, since the lines below read through the optional.
  ASSERT_TRUE(set->workday.has_value());
  EXPECT_EQ(hex_text(set->current_identity), pack::pack_identity(built));
  // The closure walks with the private-payload flag clear: no routine is kept, and the notice
  // catalogue is selected by no identity of this chain.
  EXPECT_TRUE(set->workday->service.routines.empty());
  // The rules test below relies on this one offer when it edits era_offers[0].
  EXPECT_EQ(set->workday->service.era_offers.size(), 1u);
  EXPECT_FALSE(set->workday->notice_catalogue.has_value());
}

TEST(WorkdayClosure, RulesRunOverTheWorkdayPart) {
  TempDir dir;
  const pack::Pack built = workday_chain();
  ASSERT_TRUE(pack::write_pack(dir.path(), built));

  struct Case {
    const char* name;
    // Set for each case that touches the routines: the closure's own walk leaves that list empty,
    // so routines[0] would be out of range without the full load.
    bool full_load;
    std::function<void(ContentSet&)> change;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"as loaded", false, [](ContentSet&) {}, "admitted"},
      {"with the routine of the definitions", true,
       [](ContentSet& set) { ASSERT_EQ(set.workday->service.routines.size(), 1u); }, "admitted"},
      {"the outfitter's offers against an era offer of another provider", false,
       [](ContentSet& set) { set.workday->service.era_offers[0].provider = 9; },
       "outfitter offer 4: provider 3 sells no era offer"},
      {"an offer of a provider without a counter", false,
       [](ContentSet& set) {
         // The copy goes beside the original offer. Giving the original provider 9 instead would
         // leave provider 3 without an era offer, and the outfitter rule would refuse first, as in
         // the case above.
         workday::Offer extra = set.workday->service.era_offers[0];
         extra.id = 9;
         extra.provider = 9;
         set.workday->service.era_offers.push_back(extra);
       },
       "hours: the offers of staff 9 have no counter"},
      {"a routine serving at another station", true,
       [](ContentSet& set) { set.workday->service.routines[0].service_station = 1; },
       "hours: staff 3's counters are not where and when its routine serves"},
      {"a routine serving at a station it lacks", true,
       [](ContentSet& set) { set.workday->service.routines[0].service_station = 9; },
       "hours: routine service station"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Loaded anew for each case, because the change edits the set and the rules check consumes it;
    // the files on disk are written once and shared.
    auto set = check_content_era(dir / built.root, 0, c.full_load);
    ASSERT_TRUE(set) << set.error().text();
    // An ASSERT that fails inside a change returns from that lambda only, so the rules still run
    // on the set afterwards.
    c.change(*set);
    EXPECT_EQ(outcome(check_closure_rules(embedded_documents(), compiled_notice_sources(), std::move(*set))),
              c.text);
  }
}

TEST(WorkdayClosure, NoticeIdentityIsTheLoadedWorkdayEra) {
  TempDir dir;
  const pack::Pack built = workday_chain();
  ASSERT_TRUE(pack::write_pack(dir.path(), built));
  // Held apart: the sources keep a view of it.
  const std::string identity = pack::pack_identity(built);
  const std::vector<std::string_view> by_workday = {identity};
  // Only the selectable identities are replaced. With the compiled ones this chain selects no
  // catalogue and is admitted, so the refusal expected below also shows that the chain's own
  // identity made the selection.
  NoticeSources sources = compiled_notice_sources();
  sources.selectable = by_workday;
  auto set = check_content_era(dir / built.root, 0, false);
  ASSERT_TRUE(set) << set.error().text();
  // The workday scene is not the scene the catalogue pins.
  EXPECT_EQ(outcome(check_closure_rules(embedded_documents(), sources, std::move(*set))),
            "notice current physical identity/body");
}

TEST(WorkdayClosure, BrokenServiceHoursFailOnlyAChainWithAWorkdayPart) {
  TempDir dir;
  const pack::Pack built = workday_chain();
  ASSERT_TRUE(pack::write_pack(dir.path(), built));
  EmbeddedTexts texts = EmbeddedDocuments::compiled_texts();
  // Valid JSON with a schema and nothing else, so the service hours fail as a document and not as
  // JSON syntax.
  texts.service_hours = R"({"schema":"velquor.v4.service-hours/2"})";
  EmbeddedDocuments documents(texts);
  const std::string text = outcome(check_content_closure(documents, dir / built.root));
  EXPECT_NE(text, "admitted");
  // The closure passes on the document's own error text, with nothing added before or after it.
  EXPECT_EQ(text, documents.service_hours().error().text());

  // The same broken documents serve a chain without a workday part. Its admission shows that the
  // bad hours do no harm until a chain needs them, so the check must stay tied to that part.
  TempDir small;
  const pack::Pack smallest = pack::smallest_pack();
  ASSERT_TRUE(pack::write_pack(small.path(), smallest));
  EXPECT_EQ(outcome(check_content_closure(documents, small / smallest.root)), "admitted");
}

}  // namespace
}  // namespace kq::content
