/*
 * Pins down the queries over a workday part with hand-built parts and small numbered identities.
 * Each case fills only the fields its query reads, and the refusals differ from a working lineage
 * by one defect, so an expected empty result points at one rule. The helpers build the identities,
 * a part with only its workday identity set, and links present in both lists.
 */
#include "kq/content/chain/content_set.h"

#include <gtest/gtest.h>

namespace kq::content {
namespace {

// The fixed last byte keeps every made identity, even `id(0)`, different from a default all-zero
// one, so a field left unset cannot match by accident.
Identity id(std::uint8_t n) {
  Identity d{};
  d[0] = n;
  d[31] = 0xee;
  return d;
}

WorkdayPart workday(std::uint8_t identity = 1) {
  WorkdayPart w;
  w.workday_identity = id(identity);
  return w;
}

void link_both(WorkdayPart& w, std::uint8_t p, std::uint8_t s) {
  w.admitted_links.push_back({id(p), id(s)});
  w.ancestry_links.push_back({id(p), id(s)});
}

TEST(ContentSetQueries, AncestorWalks) {
  {
    const auto w = workday();
    EXPECT_EQ(find_loaded_ancestor(w, id(1)), id(1));
    EXPECT_EQ(find_loaded_ancestor(w, id(9)), std::nullopt) << "neither linked nor loaded";
  }
  {
    auto w = workday();
    link_both(w, 1, 2);
    link_both(w, 2, 3);
    EXPECT_EQ(find_loaded_ancestor(w, id(3)), id(1));
  }
  {
    auto w = workday();
    w.ancestry_links.push_back({id(1), id(2)});
    EXPECT_EQ(find_loaded_ancestor(w, id(2)), std::nullopt) << "link missing from admitted_links";
  }
  {
    auto w = workday();
    link_both(w, 1, 3);
    link_both(w, 1, 3);
    EXPECT_EQ(find_loaded_ancestor(w, id(3)), std::nullopt) << "two ways back";
  }
  {
    // The workday identity is 9, outside the loop. The walk goes 2, 1 and then meets 2 again.
    auto w = workday(9);
    link_both(w, 1, 2);
    link_both(w, 2, 1);
    EXPECT_EQ(find_loaded_ancestor(w, id(2)), std::nullopt) << "cycle";
  }
  {
    auto w = workday();
    link_both(w, 1, 2);
    // The link 1 <- 2 is in both lists, so without the melee part this walk would return 1.
    w.melee_part.emplace().identity = id(2);
    EXPECT_EQ(find_loaded_ancestor(w, id(2)), std::nullopt) << "melee never walks back";
  }
  {
    auto w = workday();
    // No links are added: 7 steps to 5 through readiness, then 5 to 1 through captain, and 1 is
    // the workday identity.
    w.captain_part = CaptainPart{id(5), id(1)};
    w.readiness_part = ReadinessPart{id(5), id(6), id(7)};
    EXPECT_EQ(find_loaded_ancestor(w, id(7)), id(1)) << "direct links of readiness, then captain";
  }
}

TEST(ContentSetQueries, WalkLengthBound) {
  // A chain of links 1 <- 2 <- ... <- 23: 21 steps from 22 reach 1, 22 steps from 23 do not.
  auto w = workday();
  // Makes 22 links, the last one 22 <- 23. From 23 the walk has used its 21 steps on reaching 2,
  // so the step to 1 is refused.
  for (std::uint8_t n = 1; n < 23; ++n) link_both(w, n, n + 1);
  EXPECT_EQ(find_loaded_ancestor(w, id(22)), id(1));
  EXPECT_EQ(find_loaded_ancestor(w, id(23)), std::nullopt);
}

TEST(ContentSetQueries, ShareAndMembership) {
  auto w = workday();
  link_both(w, 1, 2);
  w.admitted_links.push_back({id(1), id(3)});
  EXPECT_TRUE(share_loaded_ancestor(w, id(1), id(2)));
  EXPECT_FALSE(share_loaded_ancestor(w, id(1), id(3))) << "the link is in one list only";
  EXPECT_TRUE(is_loaded_record_digest(w, id(3))) << "successor of an admitted link";
  EXPECT_FALSE(is_loaded_record_digest(w, id(4)));
  w.resupply_part.emplace();
  w.resupply_part->identity = id(10);
  // 11 differs from the part's own identity 10, so only the depot comparison can find it.
  w.resupply_part->depot = id(11);
  EXPECT_TRUE(is_loaded_record_digest(w, id(11)));
}

TEST(ContentSetQueries, RecordPinPrefersEraRecords) {
  auto w = workday();
  Digest record_pin{};
  record_pin[0] = 0xaa;
  Digest expedition_pin{};
  expedition_pin[0] = 0xbb;
  // The record names 1 as its predecessor, but the walk follows links, not that field. With no
  // link back from 4 it ends there, so 4 is its own ancestor and both pins compete for it.
  w.era_records.push_back({id(1), id(4), record_pin});
  w.expedition_part = ExpeditionPart{id(4), expedition_pin};
  EXPECT_EQ(find_ancestor_record_pin(w, id(4)), record_pin);
  w.era_records.clear();
  EXPECT_EQ(find_ancestor_record_pin(w, id(4)), expedition_pin);
  EXPECT_EQ(find_ancestor_record_pin(w, id(1)), std::nullopt) << "the workday carries no pin";
}

// The doors in force come from the newest era that carries doors: a traversal record, else the
// workday era (no resupply), else the resupply scene, else the resupply era itself.
TEST(ContentSetQueries, CurrentDoorsFollowTheNewestEraThatCarriesThem) {
  const auto doors = [](std::string schema) { return workday::Doors{std::move(schema), {}}; };
  WorkdayPart w = workday();
  w.doors = doors("workday");
  EXPECT_EQ(current_doors(w).schema, "workday");

  w.resupply_part.emplace();
  w.resupply_part->doors = doors("resupply");
  EXPECT_EQ(current_doors(w).schema, "resupply");

  w.resupply_part->scene_record.emplace();
  w.resupply_part->scene_record->doors = doors("resupply scene");
  EXPECT_EQ(current_doors(w).schema, "resupply scene");

  w.era_records.push_back({});
  EXPECT_EQ(current_doors(w).schema, "resupply scene") << "a record without doors keeps them";
  w.era_records.front().doors = doors("older traversal");
  w.era_records.push_back({});
  w.era_records.back().doors = doors("newer traversal");
  // The newest record has no doors, so the search from the back must pass over it and stop at the
  // second, before the older traversal's doors.
  w.era_records.push_back({});
  EXPECT_EQ(current_doors(w).schema, "newer traversal");
}

}  // namespace
}  // namespace kq::content
