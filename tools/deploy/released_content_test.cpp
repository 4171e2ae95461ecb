#include "tools/deploy/released_content.h"

#include <gtest/gtest.h>

#include "kq/platform/temp_dir.h"
#include "tools/content-pack/reference_chain.h"

namespace kq::deploy {
namespace {

namespace fs = std::filesystem;
namespace pack = kq::content_pack;
using platform::testing::TempDir;

// Every reference chain can ship: written as a release carries it, its public closure reaches
// every file its eras read, so the chain is admitted from what the package would hold. The
// released chain is one of them; a chain whose builder lays a pin-holding document where the
// era and the public closure resolve its pins apart fails here rather than in a release.
TEST(ReleasedContent, EveryReferenceChainShips) {
  const std::vector<pack::Pack> chains = pack::reference_chains();
  const std::string released = pack::pack_identity(pack::released_chain());
  bool released_among_them = false;
  for (std::size_t i = 0; i < chains.size(); ++i) {
    SCOPED_TRACE(chains[i].root);
    released_among_them |= pack::pack_identity(chains[i]) == released;
    TempDir dir;
    const fs::path release = dir / ("release-" + std::to_string(i));
    const auto written = write_released_content(release, chains[i]);
    ASSERT_TRUE(written) << written.error().text();
    EXPECT_TRUE(fs::is_regular_file(release / "content" / chains[i].root));
  }
  EXPECT_TRUE(released_among_them);
}

// What a release carries: the files the public documents reach, never the private content they
// pin by digest only (the workday era's definitions).
TEST(ReleasedContent, PrivateContentStaysOut) {
  pack::Pack built = pack::smallest_pack();
  pack::add_reference_equipment_eras(built);
  pack::add_workday_era(built);
  TempDir dir;
  ASSERT_TRUE(write_released_content(dir.path(), built));
  EXPECT_TRUE(fs::is_regular_file(dir / "content/equipment-definitions-2.json"));
  EXPECT_TRUE(fs::is_regular_file(dir / "content/gear/bracers.worn.bin"));
  EXPECT_FALSE(fs::exists(dir / "content/workday-definitions.json"));
}

// A document in a sub-folder that pins files by their place under the era's folder: the era reads
// them there, the public closure looks for them under the document's own folder, so the release
// would lack them. The chain is refused, naming the files the closure did not reach.
TEST(ReleasedContent, DocumentWhosePinsTheClosureResolvesElsewhereIsRefused) {
  pack::Pack built = pack::smallest_pack();
  const std::string bracers = pack::equipment_item(built, "bracers", "Painted leather bracers");
  pack::add_equipment_era(built, "equipment-1.json", "equipment/definitions-1.json",
                          pack::equipment_definitions({bracers}, "[{\"grant_id\":1,\"definition\":\"bracers\"}]"));
  TempDir dir;
  const auto written = write_released_content(dir.path(), built);
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().text().starts_with(
      "the content chain is refused without the files its public closure does not reach (gear/"))
      << written.error().text();
}

}  // namespace
}  // namespace kq::deploy
