#include "tools/content-pack/reference_chain.h"

#include <gtest/gtest.h>

#include <string>

#include "kq/content/chain/content_closure.h"
#include "kq/content/chain/content_digest.h"
#include "kq/platform/temp_dir.h"

namespace kq::content {
namespace {

namespace pack = kq::content_pack;
using platform::testing::TempDir;

Result<ContentSet> admit(const pack::Pack& built) {
  TempDir dir;
  if (auto written = pack::write_pack(dir.path(), built); !written) return fail(written.error());
  return check_content_closure(dir.path() / built.root);
}

TEST(ReferenceChain, IsAdmittedWithTheIdentityOfItsNewestEra) {
  const pack::Pack built = pack::reference_chain();
  const auto set = admit(built);
  ASSERT_TRUE(set) << set.error().text();
  EXPECT_EQ(hex_text(set->current_identity), pack::pack_identity(built));
}

// A document given new bytes is pinned anew by every document above it, up to the newest era.
TEST(ReferenceChain, ReplacedDocumentIsPinnedAnewUpTheChain) {
  pack::Pack built = pack::reference_chain();
  const std::string path = "presentation/settings.json";
  const std::string before = pack::pack_identity(built);
  ASSERT_TRUE(pack::replace_file(built, path, " " + pack::find_file(built, path)->bytes));
  EXPECT_NE(pack::pack_identity(built), before);
  const auto set = admit(built);
  ASSERT_TRUE(set) << set.error().text();
  EXPECT_EQ(hex_text(set->current_identity), pack::pack_identity(built));
}

// New bytes that hold the file's own pin, or the pin of a document that pins it, are kept as
// given: re-pinning ends instead of chasing a cycle.
TEST(ReferenceChain, ReplacingWithBytesThatHoldPinsAboveEnds) {
  pack::Pack built = pack::reference_chain();
  const std::string path = "presentation/settings.json";
  const std::string text = pack::pin_json(*pack::find_file(built, path)) +
                           pack::pin_json(*pack::find_file(built, "presentation-era.json"));
  ASSERT_TRUE(pack::replace_file(built, path, text));
  EXPECT_EQ(pack::find_file(built, path)->bytes, text);
  EXPECT_NE(pack::find_file(built, "presentation-era.json")->bytes.find(pack::pin_json(*pack::find_file(built, path))),
            std::string::npos);
}

}  // namespace
}  // namespace kq::content
