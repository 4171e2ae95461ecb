// The closure over the reference chains that end in a readiness era and in a grounded defeat
// era above it: admitted as built, and refused with the first broken rule of either era.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kq/content/chain/content_closure.h"
#include "kq/content/chain/content_digest.h"
#include "kq/platform/temp_dir.h"
#include "tools/content-pack/grounded_defeat_pack.h"
#include "tools/content-pack/readiness_pack.h"

namespace kq::content {
namespace {

namespace pack = kq::content_pack;
using platform::testing::TempDir;

std::string close(const pack::Pack& built) {
  TempDir dir;
  EXPECT_TRUE(pack::write_pack(dir.path(), built));
  const auto set = check_content_closure(dir / built.root);
  if (!set) return set.error().text();
  EXPECT_EQ(hex_text(set->current_identity), pack::pack_identity(built));
  return "admitted";
}

// One admission of each reference chain, walked as the program walks it; each era's tables stand
// on a shorter chain of their own.
TEST(ReadinessClosure, ReferenceChainsAndOneBrokenDocumentEach) {
  const pack::Pack readiness = pack::reference_readiness_pack();
  const pack::Pack grounded_defeat = pack::reference_grounded_defeat_pack();
  struct Case {
    const char* name;
    std::function<pack::Pack()> build;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"readiness", [&] { return readiness; }, "admitted"},
      {"readiness with other clocks",
       [&] {
         pack::Pack p = readiness;
         EXPECT_TRUE(pack::replace_in_file(p, "readiness/definitions.json", "\"transfer\":41", "\"transfer\":40"));
         return p;
       },
       "readiness definitions differ from approved source clocks"},
      {"grounded defeat", [&] { return grounded_defeat; }, "admitted"},
      {"grounded defeat with a broken ladder",
       [&] {
         pack::Pack p = grounded_defeat;
         EXPECT_TRUE(pack::replace_in_file(p, p.root, "\"standing_idle\":true", "\"standing_idle\":false"));
         return p;
       },
       "grounded defeat selection pins"},
  };
  for (const auto& c : cases) EXPECT_EQ(close(c.build()), c.text) << c.name;
}

}  // namespace
}  // namespace kq::content
