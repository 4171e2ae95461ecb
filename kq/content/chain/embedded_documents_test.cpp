/*
 * Checks that the compiled-in documents load, that each is loaded at most once, and that a failure
 * is kept and passed on to the documents that depend on it. The OnceCell tests show the mechanism
 * with plain ints: the first access runs the loader and later ones get its stored value or error.
 * The EmbeddedDocuments tests apply this to real texts. There `only` builds a set of texts in
 * which selected documents are broken, and `outcome` turns a load into one comparable string.
 */
#include "kq/content/chain/embedded_documents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace kq::content {
namespace {

TEST(EmbeddedDocuments, CompiledCalendarLoads) {
  const auto calendar = embedded_calendar();
  ASSERT_TRUE(calendar) << calendar.error().text();
  EXPECT_EQ(**calendar, (RealmCalendar{518400, 56458, {0, 108000, 151200, 388800, 432000}}));
  // Both sides are pointers, so equality means the same object and not merely equal contents.
  EXPECT_EQ(*embedded_calendar(), *calendar) << "the same stored value on every access";
}

TEST(OnceCell, RunsItsLoaderOnceAcrossThreadsAndKeepsItsError) {
  OnceCell<int> cell;
  std::atomic<int> runs = 0;
  std::vector<std::thread> threads;
  std::vector<std::string> texts(8);
  for (int i = 0; i < 8; ++i) {
    // `i` is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, i] {
      const auto got = cell.get([&]() -> Result<int> {
        ++runs;
        return fail("broken document");
      });
      // Each thread writes its own element of a vector sized beforehand, so the writes need no
      // lock.
      texts[i] = got ? "value" : got.error().text();
    });
  }
  // The texts are plain strings, so they may be read only once every writer has been joined.
  for (auto& t : threads) t.join();
  EXPECT_EQ(runs, 1);
  for (const auto& text : texts) EXPECT_EQ(text, "broken document");
  // A later access does not run the loader again.
  const auto again = cell.get([&]() -> Result<int> {
    ++runs;
    // A second run would show twice: `runs` would be 2 and `again` would hold 1 instead of the
    // error.
    return 1;
  });
  EXPECT_EQ(runs, 1);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text(), "broken document");
}

// The roster and the outfitter are loaded after the goods registry: a broken registry makes
// them fail with its own text, and their loaders never run.
TEST(OnceCell, DependentCellTakesItsDependencysError) {
  OnceCell<int> goods;
  OnceCell<int> roster;
  int roster_runs = 0;
  const auto load_goods = [] { return Result<int>(fail("goods registry schema")); };
  const auto access_roster = [&] {
    return roster.get([&]() -> Result<int> {
      // On failure KQ_TRY leaves the lambda with the error of `goods`, so the counter below it
      // counts only loads that got past the dependency.
      const int* registry = KQ_TRY(goods.get(load_goods));
      ++roster_runs;
      return *registry + 1;
    });
  };
  // The second round meets a roster cell that has already failed and must give the same text.
  for (int i = 0; i < 2; ++i) {
    const auto got = access_roster();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text(), "goods registry schema");
  }
  EXPECT_EQ(roster_runs, 0);
}

}  // namespace
}  // namespace kq::content

namespace kq::content {
namespace {

// Every text broken but those named: a document whose load touched another would fail.
EmbeddedTexts only(std::initializer_list<std::string_view EmbeddedTexts::*> kept) {
  const EmbeddedTexts compiled = EmbeddedDocuments::compiled_texts();
  EmbeddedTexts texts{.calendar = "broken"};
  for (auto member : {&EmbeddedTexts::goods, &EmbeddedTexts::roster, &EmbeddedTexts::outfitter,
                      &EmbeddedTexts::service_hours, &EmbeddedTexts::seats, &EmbeddedTexts::tables}) {
    texts.*member = "broken";
  }
  // Restoring comes last, over the broken texts: with seats and tables kept, those two are
  // compiled again while calendar, goods, roster, outfitter and service_hours stay "broken".
  for (auto member : kept) texts.*member = compiled.*member;
  return texts;
}

template <class T>
std::string outcome(const Result<const T*>& loaded) {
  return loaded ? "loaded" : loaded.error().text();
}

TEST(EmbeddedDocuments, EveryCompiledDocumentLoadsThroughItsCell) {
  EmbeddedDocuments documents(EmbeddedDocuments::compiled_texts());
  EXPECT_EQ(outcome(documents.calendar()), "loaded");
  EXPECT_EQ(outcome(documents.goods_registry()), "loaded");
  EXPECT_EQ(outcome(documents.roster()), "loaded");
  EXPECT_EQ(outcome(documents.outfitter()), "loaded");
  EXPECT_EQ(outcome(documents.service_hours()), "loaded");
  EXPECT_EQ(outcome(documents.seats()), "loaded");
  EXPECT_EQ(outcome(documents.tables()), "loaded");
  EXPECT_EQ(outcome(embedded_outfitter()), "loaded");
  EXPECT_EQ(*embedded_goods_registry(), *embedded_goods_registry()) << "one stored value";
}

TEST(EmbeddedDocuments, EachLoadReadsOnlyWhatItNeeds) {
  using E = EmbeddedTexts;
  // The temporary EmbeddedDocuments lives to the end of the full expression, long enough for
  // `outcome` to make its string.
  EXPECT_EQ(outcome(EmbeddedDocuments(only({&E::calendar})).calendar()), "loaded");
  EXPECT_EQ(outcome(EmbeddedDocuments(only({&E::goods})).goods_registry()), "loaded");
  EXPECT_EQ(outcome(EmbeddedDocuments(only({&E::seats})).seats()), "loaded");
  EXPECT_EQ(outcome(EmbeddedDocuments(only({&E::seats, &E::tables})).tables()), "loaded");
  EXPECT_EQ(outcome(EmbeddedDocuments(only({&E::goods, &E::roster})).roster()), "loaded");
  EXPECT_EQ(outcome(EmbeddedDocuments(only({&E::goods, &E::roster, &E::calendar, &E::outfitter})).outfitter()),
            "loaded");
  EXPECT_EQ(outcome(EmbeddedDocuments(only({&E::goods, &E::roster, &E::calendar, &E::service_hours})).service_hours()),
            "loaded");
}

TEST(EmbeddedDocuments, AFailedLoadKeepsItsFirstError) {
  using E = EmbeddedTexts;
  // The goods registry's failure is the roster's and the outfitter's.
  EmbeddedDocuments documents(only({&E::calendar, &E::roster, &E::outfitter}));
  // The JSON reader's complaint about the text "broken", whose first character cannot start a
  // value.
  const std::string broken_text_error = "expected value at line 1 column 1";
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(outcome(documents.goods_registry()), broken_text_error);
    EXPECT_EQ(outcome(documents.roster()), broken_text_error);
    EXPECT_EQ(outcome(documents.outfitter()), broken_text_error);
  }
  // A roster that failed to load fails the outfitter with its text, and stays failed.
  EmbeddedDocuments broken_roster(only({&E::calendar, &E::goods, &E::outfitter}));
  // The outfitter is asked first, so the roster fails while loading as its dependency; the goods
  // text is intact here, so the error is the roster's own.
  EXPECT_EQ(outcome(broken_roster.outfitter()), broken_text_error);
  EXPECT_EQ(outcome(broken_roster.roster()), broken_text_error);
  EXPECT_EQ(outcome(broken_roster.service_hours()), broken_text_error);
}

}  // namespace
}  // namespace kq::content
