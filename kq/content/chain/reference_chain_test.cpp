#include "tools/content-pack/reference_chain.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kq/content/chain/content_closure.h"
#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/chain/era_test_support.h"
#include "kq/platform/temp_dir.h"
#include "tools/content-pack/hunt_pack.h"

namespace kq::content {
namespace {

namespace pack = kq::content_pack;
using platform::testing::TempDir;
using content::testing::admit_closure;
using content::testing::outcome;

// Each reference chain walked once by the closure, for every test that needs it: a walk of the
// deepest chain takes seconds.
struct WalkedChain {
  pack::Pack chain;
  std::string outcome;   // "admitted" or the refusal's text
  std::string identity;  // the admitted set's
};

const std::vector<WalkedChain>& walked_chains() {
  static const std::vector<WalkedChain> walked = [] {
    std::vector<WalkedChain> out;
    for (pack::Pack& chain : pack::reference_chains()) {
      const auto set = admit_closure(chain);
      out.push_back({std::move(chain), outcome(set), set ? hex_text(set->current_identity) : ""});
    }
    return out;
  }();
  return walked;
}

// The first of the reference chains is the deepest, `reference_chain()`.
TEST(ReferenceChain, IsAdmittedWithTheIdentityOfItsNewestEra) {
  const WalkedChain& deepest = walked_chains().front();
  ASSERT_EQ(deepest.outcome, "admitted");
  EXPECT_EQ(deepest.identity, pack::pack_identity(deepest.chain));
}

// Each reference chain is admitted by the closure, and the era documents of their chains name
// every schema of the dispatcher's table between them.
TEST(ReferenceChain, TheChainsReachEverySchemaOfTheDispatcher) {
  std::set<std::string> missing;
  for (const EraTableEntry& entry : era_table()) missing.insert(std::string(entry.schema));
  for (const WalkedChain& walked : walked_chains()) {
    const pack::Pack& chain = walked.chain;
    ASSERT_EQ(walked.outcome, "admitted") << chain.root;
    for (const std::string& path : pack::chain_documents(chain)) {
      const auto document = json::parse_value(pack::find_file(chain, path)->bytes);
      const json::Value* schema = document ? document->find("schema") : nullptr;
      if (schema != nullptr && schema->as_text() != nullptr) missing.erase(*schema->as_text());
    }
  }
  EXPECT_EQ(missing, std::set<std::string>{});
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
    const auto set = admit_closure(built);
    ASSERT_TRUE(set) << path << ": " << set.error().text();
    EXPECT_EQ(hex_text(set->current_identity), pack::pack_identity(built)) << path;
  }
}

// New bytes that hold the file's own pin, or the pin of a document that pins it, are kept as
// given: re-pinning ends instead of chasing a cycle.
TEST(ReferenceChain, ReplacingWithBytesThatHoldPinsAboveEnds) {
  pack::Pack built = pack::reference_hunt_pack();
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
