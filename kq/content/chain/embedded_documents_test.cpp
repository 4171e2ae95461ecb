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
  EXPECT_EQ(*embedded_calendar(), *calendar) << "the same stored value on every access";
}

TEST(OnceCell, RunsItsLoaderOnceAcrossThreadsAndKeepsItsError) {
  OnceCell<int> cell;
  std::atomic<int> runs = 0;
  std::vector<std::thread> threads;
  std::vector<std::string> texts(8);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      const auto got = cell.get([&]() -> Result<int> {
        ++runs;
        return fail("broken document");
      });
      texts[i] = got ? "value" : got.error().text();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(runs, 1);
  for (const auto& text : texts) EXPECT_EQ(text, "broken document");
  // A later access does not run the loader again.
  const auto again = cell.get([&]() -> Result<int> {
    ++runs;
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
      const int* registry = KQ_TRY(goods.get(load_goods));
      ++roster_runs;
      return *registry + 1;
    });
  };
  for (int i = 0; i < 2; ++i) {
    const auto got = access_roster();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text(), "goods registry schema");
  }
  EXPECT_EQ(roster_runs, 0);
}

}  // namespace
}  // namespace kq::content
