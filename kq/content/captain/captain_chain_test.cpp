// The reference chain through the captain selection, from the root manifest to the captain: the
// grounded defeat scene of the Old Warrens below it, and below that the readiness, fitted and
// traversal eras. Written once for the suite (the captain's files are about 43 MB); each test
// walks it once, as a walk of the whole chain takes seconds.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "kq/content/chain/content_closure.h"
#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/chain/era_test_support.h"
#include "kq/platform/temp_dir.h"
#include "tools/content-pack/captain_pack.h"
#include "tools/content-pack/old_warrens_pack.h"
#include "tools/content-pack/reference_chain.h"

namespace kq::content::captain {
namespace {

namespace pack = kq::content_pack;
using platform::testing::TempDir;
using content::testing::outcome;

constexpr const char* kWithHalving = "captain-era.json";
// The selection without halving art, beside the one with it: both stand on one predecessor.
constexpr const char* kWithoutHalving = "captain-era-without-halving.json";
constexpr const char* kDescriptor = "previous/manifest.json";
constexpr const char* kOldWarrens = "previous/previous/manifest.json";

Digest digest_of(std::string_view text) { return sha256_digest(as_bytes(text)); }

class CaptainChain : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    built_ = std::make_unique<pack::Pack>(pack::reference_captain_pack(true));
    pack::put_file(*built_, kWithoutHalving, pack::captain_selection(pack::reference_captain_base(), false));
    dir_ = std::make_unique<TempDir>();
    const auto written = pack::write_pack(dir_->path(), *built_);
    if (!written) ADD_FAILURE() << written.error().text();
  }
  static void TearDownTestSuite() {
    dir_.reset();
    built_.reset();
  }

  static const pack::Pack& built() { return *built_; }
  static std::filesystem::path path(const std::string& relative) { return dir_->path() / relative; }
  static const std::string& bytes(const std::string& relative) { return pack::find_file(*built_, relative)->bytes; }

 private:
  static inline std::unique_ptr<pack::Pack> built_;
  static inline std::unique_ptr<TempDir> dir_;
};

// The captain walks its predecessor at its own depth: walked at depth 1, the chain's 23 era
// documents end with the root manifest at 22, the deepest the dispatcher admits (from depth 2 it
// lies past it). A captain that added a level would take the root manifest past it from depth 1. With the flag, the route is read and lies
// in the Old Warrens' physical domain.
TEST_F(CaptainChain, WithHalvingIsAdmittedAtTheDeepestDepthTheBoundAllows) {
  const std::vector<std::string> chain = pack::chain_documents(built());
  ASSERT_EQ(chain.size(), 23u);
  EXPECT_EQ(chain[0], kWithHalving);
  EXPECT_EQ(chain[1], kDescriptor);
  EXPECT_EQ(chain[2], kOldWarrens);
  EXPECT_EQ(chain.back(), "previous/previous/previous/content.json");

  EXPECT_EQ(outcome(check_content_era(path(kWithHalving), 2, false)), "content era depth");
  auto set = check_content_era(path(kWithHalving), 1, true);
  ASSERT_TRUE(set) << set.error().text();
  set = check_closure_rules(std::move(*set));
  ASSERT_TRUE(set) << set.error().text();
  EXPECT_EQ(set->current_identity, digest_of(bytes(kWithHalving)));
  ASSERT_TRUE(set->workday && set->workday->captain_part && set->workday->grounded_defeat_part);
  const CaptainPart& part = *set->workday->captain_part;
  EXPECT_EQ(part.identity, set->current_identity);
  EXPECT_EQ(part.predecessor, digest_of(bytes(kDescriptor)));
  EXPECT_EQ(set->workday->grounded_defeat_part->identity, part.predecessor);
  EXPECT_EQ(part.pack_root, std::filesystem::canonical(path(".")));
  EXPECT_EQ(part.era.physical_sha256,
            hex_text(digest_of(bytes("previous/previous/" + std::string(pack::kOldWarrensPhysical)))));
  EXPECT_NE(part.halving_plan, nullptr);
  ASSERT_TRUE(part.route);
  EXPECT_EQ(part.route->knots_mm.size(), 51u);
}

TEST_F(CaptainChain, WithoutHalvingIsAdmittedByTheClosure) {
  const auto set = check_content_closure(path(kWithoutHalving));
  ASSERT_TRUE(set) << set.error().text();
  EXPECT_EQ(set->current_identity, digest_of(bytes(kWithoutHalving)));
  ASSERT_TRUE(set->workday && set->workday->captain_part);
  const CaptainPart& part = *set->workday->captain_part;
  EXPECT_EQ(part.predecessor, digest_of(bytes(kDescriptor)));
  EXPECT_FALSE(part.era.halving);
  EXPECT_EQ(part.halving_plan, nullptr);
  EXPECT_FALSE(part.route) << "the closure walks with the flag clear";
  // The captain's identity leads back to the Old Warrens era, whose identity selects the notice
  // catalogue: the closure placed it in the scene.
  EXPECT_EQ(find_loaded_ancestor(*set->workday, set->current_identity), digest_of(bytes(kOldWarrens)));
  EXPECT_TRUE(set->workday->notice_catalogue.has_value());
}

// One byte of a captain art file changed on disk: the chain below is admitted, then the file's
// pin refuses it. The file is put back for the other tests.
TEST_F(CaptainChain, AChangedArtFileIsRefused) {
  const pack::PackFile& ring = pack::captain_files().art.back();
  const std::filesystem::path file = path(ring.path);
  const auto write_first_byte = [&](char c) {
    std::FILE* f = std::fopen(file.c_str(), "r+b");
    ASSERT_NE(f, nullptr) << file;
    std::fputc(c, f);
    std::fclose(f);
  };
  write_first_byte(ring.bytes[0] == '#' ? '$' : '#');
  EXPECT_EQ(outcome(check_content_closure(path(kWithoutHalving))), "asset hash");
  write_first_byte(ring.bytes[0]);
}

}  // namespace
}  // namespace kq::content::captain
