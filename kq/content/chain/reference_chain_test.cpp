#include "tools/content-pack/reference_chain.h"

#include <gtest/gtest.h>

#include <string>

#include "kq/content/chain/content_closure.h"
#include "kq/content/chain/content_digest.h"
#include "kq/platform/temp_dir.h"
#include "tools/content-pack/hunt_pack.h"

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

// A file given new bytes is pinned anew by every document above it, up to the newest era, also
// where a builder copied its pin through a generic value (the hunt scene's assets). Over the hunt
// era: the eras above it are admitted only as the program's compiled-in digests name them.
TEST(ReferenceChain, ReplacedFileIsPinnedAnewUpTheChain) {
  const pack::Pack reference = pack::reference_hunt_pack();
  for (const std::string path : {"presentation/settings.json", "workday/door.bin", "models/body.bin"}) {
    pack::Pack built = reference;
    const pack::PackFile* file = pack::find_file(built, path);
    ASSERT_NE(file, nullptr) << path;
    const std::string bytes =
        path.ends_with(".json") ? " " + file->bytes : pack::model_bytes(99, file->bytes.size() + 1);
    ASSERT_TRUE(pack::replace_file(built, path, bytes));
    EXPECT_NE(pack::pack_identity(built), pack::pack_identity(reference)) << path;
    const auto set = admit(built);
    ASSERT_TRUE(set) << path << ": " << set.error().text();
    EXPECT_EQ(hex_text(set->current_identity), pack::pack_identity(built)) << path;
  }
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
