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

TEST(ReadinessClosure, ReferenceChainsAndOneBrokenDocumentEach) {
  struct Case {
    const char* name;
    std::function<pack::Pack()> build;
    std::string text;
  };
  const auto broken_clocks = [](pack::Pack p) {
    EXPECT_TRUE(pack::replace_in_file(p, "readiness/definitions.json", "\"transfer\":41", "\"transfer\":40"));
    return p;
  };
  const std::vector<Case> cases = {
      {"readiness", [] { return pack::reference_readiness_pack(); }, "admitted"},
      {"readiness without a presentation", [] { return pack::reference_readiness_pack({.presentation = false}); },
       "admitted"},
      {"readiness with other clocks",
       [&] { return broken_clocks(pack::reference_readiness_pack({.presentation = false})); },
       "readiness definitions differ from approved source clocks"},
      {"grounded defeat", [] { return pack::reference_grounded_defeat_pack(); }, "admitted"},
      {"grounded defeat without a wall", [] { return pack::reference_grounded_defeat_pack({.wall = false}); },
       "admitted"},
      {"grounded defeat with a broken ladder",
       [] {
         pack::Pack p = pack::reference_grounded_defeat_pack({.wall = false});
         EXPECT_TRUE(pack::replace_in_file(p, p.root, "\"standing_idle\":true", "\"standing_idle\":false"));
         return p;
       },
       "grounded defeat selection pins"},
  };
  for (const auto& c : cases) EXPECT_EQ(close(c.build()), c.text) << c.name;
}

}  // namespace
}  // namespace kq::content
