/*
 * Runs the cross-check of hours and workday against the compiled-in documents, with small
 * hand-made service inputs. Each case goes through `routines_outcome`, which wraps the inputs in a
 * content set and returns "ok" or the error text. The expected results therefore depend on the
 * counters in the compiled hours document as well as on the inputs shown here.
 */
#include "kq/content/hours/hours_routines.h"

#include <gtest/gtest.h>

#include <string>

#include "kq/content/chain/embedded_documents.h"

namespace kq::content {
namespace {

workday::Offer offer(std::uint16_t id, std::uint64_t provider) {
  workday::Offer o;
  o.id = id;
  o.provider = provider;
  return o;
}

std::string text_of(const Status& s) { return s ? "ok" : s.error().text(); }

// Lowen's market routine: stations 1 (the market) and 2, serving at the market by day.
hours::Routine lowen_routine() { return {3, {{1, "work_market"}, {2, "work_home"}}, 1, {}}; }

// The embedded texts can be replaced, which lets a test break one document while the others stay
// as compiled.
std::string routines_outcome(hours::ServiceInputs inputs, EmbeddedTexts texts = EmbeddedDocuments::compiled_texts()) {
  EmbeddedDocuments documents(texts);
  ContentSet set;
  set.workday.emplace();
  set.workday->service = std::move(inputs);
  return text_of(check_hours_routines(set, documents));
}

TEST(HoursRoutines, WithoutAWorkdayNothingIsLoaded) {
  EmbeddedTexts texts = EmbeddedDocuments::compiled_texts();
  texts.service_hours = "broken";
  EmbeddedDocuments documents(texts);
  EXPECT_EQ(text_of(check_hours_routines(ContentSet{}, documents)), "ok");
  // The same broken text fails once a workday is present, which shows that the call above passed
  // because it never read the hours.
  EXPECT_EQ(routines_outcome({{offer(1, 3)}, {}, {}}, texts), "expected value at line 1 column 1");
}

TEST(HoursRoutines, Offers) {
  struct Case {
    std::vector<workday::Offer> era;
    std::string result;
  };
  // The fourth and fifth cases fail in the outfitter's own check, before any counter is looked at.
  // In the last, staff 3 provides 1, 4 and 6 while its counter sells only 1 and 4. The staff 15
  // case fails because that counter sells nothing.
  const Case cases[] = {
      // Lowen sells era offer 1 and the outfitter's bow (4); Orla's rod (5) is a stock offer and
      // counts only where Orla sells an era offer.
      {{offer(1, 3)}, "ok"},
      {{offer(1, 3), offer(2, 7), offer(3, 7)}, "ok"},
      {{offer(1, 3), offer(2, 7)}, "hours counter orla.market: offers are not staff 7's"},
      {{offer(4, 3)}, "outfitter offer 4: takes an era offer's id"},
      {{offer(1, 9)}, "outfitter offer 4: provider 3 sells no era offer"},
      {{offer(1, 3), offer(2, 9)}, "hours: the offers of staff 9 have no counter"},
      {{offer(1, 3), offer(2, 15)}, "hours counter jory.smithy: offers are not staff 15's"},
      {{offer(1, 3), offer(6, 3)}, "hours counter lowen.market: offers are not staff 3's"},
  };
  for (const auto& c : cases) EXPECT_EQ(routines_outcome({c.era, {}, {}}), c.result) << c.result;
}

TEST(HoursRoutines, RoutinesAndTheExpeditionActor) {
  hours::Routine by_sites = lowen_routine();
  // Phase 2 at station 1 says the same as the plain routine's `service_station`, so this form must
  // pass too.
  by_sites.service_sites = {{2, 1}};
  hours::Routine dawn_too = by_sites;
  dawn_too.service_sites.push_back({1, 1});
  hours::Routine unknown_station = lowen_routine();
  // Station 9 is not among the routine's stations, so looking up its semantic id fails before any
  // counters are compared.
  unknown_station.service_sites = {{0, 9}};
  hours::Routine elsewhere = lowen_routine();
  elsewhere.service_station = 2;
  // The service station of 0 is never looked up, because the sites take precedence: station 1 in
  // phase 1 and station 2 in phase 2.
  hours::Routine orla = {7, {{1, "work_market"}, {2, "work_provisioner"}}, 0, {{1, 1}, {2, 2}}};
  struct Case {
    std::vector<hours::Routine> routines;
    std::optional<std::uint64_t> actor;
    std::string result;
  };
  const Case cases[] = {
      {{lowen_routine()}, {}, "ok"},
      {{by_sites, orla}, {}, "ok"},
      {{dawn_too}, {}, "hours: staff 3's counters are not where and when its routine serves"},
      {{elsewhere}, {}, "hours: staff 3's counters are not where and when its routine serves"},
      {{lowen_routine(), unknown_station}, {}, "hours: routine service station"},
      {{{9, {{1, "work_east_gate"}}, 1, {}}}, {}, "hours: staff 9's counters are not where and when its routine serves"},
      {{}, 9, "ok"},
      {{}, 7, "hours counter orla.market: staff 7 keeps a duty, not a counter"},
  };
  for (const auto& c : cases) {
    // Era offer 1 of staff 3 gets each case past the offer checks, so the result depends on the
    // routines and the actor alone.
    EXPECT_EQ(routines_outcome({{offer(1, 3)}, c.routines, c.actor}), c.result) << c.result;
  }
}

}  // namespace
}  // namespace kq::content
