#include "kq/content/chain/pin_walk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "kq/content/chain/content_era.h"
#include "kq/content/chain/era_test_support.h"
#include "kq/content/chain/file_pin.h"
#include "kq/content/chain/swapped_era_test_support.h"
#include "kq/base/hex.h"
#include "kq/platform/bytes_read_test_support.h"
#include "kq/platform/fault.h"
#include "kq/platform/file_digests.h"
#include "kq/platform/ordinary_file.h"
#include "kq/platform/settled_files_test_support.h"
#include "kq/platform/temp_dir.h"
#include "kq/platform/worker_pool.h"
#include "tools/content-pack/content_pack.h"
#include "tools/content-pack/hunt_pack.h"

namespace kq::content {
namespace {

namespace pack = kq::content_pack;
using content::testing::outcome;
using platform::testing::TempDir;
using platform::testing::bytes_read_so_far;

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}


// Each case runs once on threads the walk starts itself and once on the process's workers.
class PinWalkTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      auto started = platform::WorkerPool::start(3);
      ASSERT_TRUE(started);
      workers_ = std::move(*started);
      platform::set_process_workers(workers_.get());
    }
  }
  void TearDown() override { platform::set_process_workers(nullptr); }

 private:
  std::unique_ptr<platform::WorkerPool> workers_;
};

INSTANTIATE_TEST_SUITE_P(Workers, PinWalkTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "process_workers" : "own_threads"; });

// A hash left for later still comes first when the walk fails after it: the body is pinned
// before the motion, so a body of other contents is the first error even though the walk only
// learns it after it has met the missing motion.
TEST_P(PinWalkTest, FirstErrorIsTheOneMetFirstInTheWalksOrder) {
  const pack::Pack built = pack::smallest_pack();
  const std::string body = pack::find_file(built, "models/body.bin")->bytes;
  std::string other = body;
  other[body.size() / 2] ^= 1;
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> change;
    std::string expected;
  };
  const Case cases[] = {
      {"body of other contents, then no motion",
       [&](const auto& dir) {
         write_text(dir / "models/body.bin", other);
         std::filesystem::remove(dir / "models/motion.bin");
       },
       "asset hash"},
      {"no body, then a motion of other contents",
       [&](const auto& dir) {
         std::filesystem::remove(dir / "models/body.bin");
         write_text(dir / "models/motion.bin", std::string(2048, 'x'));
       },
       "No such file or directory (os error 2)"},
      {"body of other contents, then a motion of another length",
       [&](const auto& dir) {
         write_text(dir / "models/body.bin", other);
         write_text(dir / "models/motion.bin", "short");
       },
       "asset hash"},
      {"only the motion of other contents",
       [&](const auto& dir) { write_text(dir / "models/motion.bin", std::string(2048, 'x')); },
       "asset hash"},
      {"untouched", [](const auto&) {}, "admitted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(pack::write_pack(dir.path(), built));
    c.change(dir.path());
    EXPECT_EQ(outcome(check_content_era(dir / built.root, 0, false)), c.expected);
  }
}

// One file pinned three times: as the body, as a scene asset and as the motion. Each pin is
// judged on its own text, and the file is read once.
TEST_P(PinWalkTest, FilePinnedSeveralTimesIsReadOnceAndEachPinJudged) {
  const std::string model = pack::model_bytes(7, 8 << 20);
  const pack::PackFile file{"models/body.bin", model};
  const std::string good = pack::pin_json(file);
  std::string wrong_digest = good;
  const auto digest_at = wrong_digest.find("\"sha256\":\"") + 10;
  wrong_digest[digest_at] = wrong_digest[digest_at] == '0' ? '1' : '0';
  const std::string wrong_length = "{\"path\":\"models/body.bin\",\"sha256\":\"" +
                                   pack::sha256_hex(model) + "\",\"bytes\":5}";
  struct Case {
    const char* name;
    std::string asset, body, motion;  // pinned in the order asset, body, motion
    std::string expected;
  };
  const Case cases[] = {
      {"every pin right", good, good, good, "admitted"},
      {"the last pin names other contents", good, good, wrong_digest, "asset hash"},
      // The first pin's hash is judged when the walk closes; the length test of the second
      // fails at once, but comes later in the walk.
      {"a wrong digest, then a wrong length", wrong_digest, wrong_length, good, "asset hash"},
      {"a wrong length, then a wrong digest", good, wrong_length, wrong_digest, "asset length"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pack::ManifestParts parts;
    parts.assets = "{\"a\":" + c.asset + "}";
    parts.body = c.body;
    parts.motion = c.motion;
    pack::Pack built = pack::pack_with(pack::smallest_physical(), parts);
    pack::put_file(built, file.path, model);
    TempDir dir;
    ASSERT_TRUE(pack::write_pack(dir.path(), built));
    // The pins share one read only once the files stand for their state: until then a change
    // could keep their times.
    ASSERT_TRUE(platform::testing::files_settled({dir.path()}));
    const std::uint64_t before = bytes_read_so_far();
    EXPECT_EQ(outcome(check_content_era(dir / built.root, 0, false)), c.expected);
    if (c.expected == "admitted") {
      const std::uint64_t read = bytes_read_so_far() - before;
      EXPECT_GE(read, model.size());
      EXPECT_LT(read, 2 * model.size());
    }
  }
}

// A file written between two of its pins is read again: the digest read first stands only for
// the file as it was then.
TEST_P(PinWalkTest, DigestIsReusedOnlyForAnUnchangedFile) {
  TempDir dir;
  const std::string first = pack::model_bytes(1, 4096), second = pack::model_bytes(2, 4096);
  write_text(dir / "a.bin", first);
  const FilePin pin_first{"a.bin", pack::sha256_hex(first), first.size()};
  const FilePin pin_second{"a.bin", pack::sha256_hex(second), second.size()};
  PinWalk::Scope walk;
  ASSERT_NE(PinWalk::current(), nullptr);
  EXPECT_EQ(outcome(reserve_pinned_asset(dir.path(), pin_first)), "admitted");
  // Same length, new contents, and a new modification time whatever the clock's grain.
  write_text(dir / "a.bin", second);
  std::filesystem::last_write_time(dir / "a.bin",
                                   std::filesystem::last_write_time(dir / "a.bin") + std::chrono::seconds(5));
  EXPECT_EQ(outcome(reserve_pinned_asset(dir.path(), pin_second)), "admitted");
  EXPECT_EQ(outcome(reserve_pinned_asset(dir.path(), pin_first)), "asset hash");
  EXPECT_EQ(outcome(verify_pinned_asset(dir.path(), pin_second)), "admitted");
  EXPECT_EQ(outcome(walk.finish(Status(ok()))), "admitted");
  EXPECT_EQ(PinWalk::current(), nullptr);
}

// A large file's bytes are handed over before their hash is known; the hash is still judged in
// its turn, ahead of what the walk met after it.
TEST_P(PinWalkTest, LargeReservationIsJudgedInItsTurn) {
  TempDir dir;
  const std::string big = pack::model_bytes(3, 1 << 20);
  write_text(dir / "big.bin", big);
  const FilePin good{"big.bin", pack::sha256_hex(big), big.size()};
  const FilePin other{"big.bin", pack::sha256_hex(pack::model_bytes(4, 1 << 20)), big.size()};
  const FilePin missing{"none.bin", good.sha256, 1};
  {
    PinWalk::Scope walk;
    const auto bytes = reserve_pinned_asset(dir.path(), good);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(as_text(*bytes), big);
    EXPECT_EQ(outcome(walk.finish(Status(ok()))), "admitted");
  }
  // Written again: the digest read in the first walk no longer stands for the file.
  write_text(dir / "big.bin", big);
  {
    PinWalk::Scope walk;
    EXPECT_EQ(outcome(reserve_pinned_asset(dir.path(), other)), "admitted");
    const Status after = verify_pinned_asset(dir.path(), missing);
    EXPECT_EQ(outcome(after), "No such file or directory (os error 2)");
    EXPECT_EQ(outcome(walk.finish(after)), "asset hash");
  }
  EXPECT_EQ(outcome(reserve_pinned_asset(dir.path(), other)), "asset hash");
}

// Many more files than the queue holds at once: every one is judged, in order.
TEST_P(PinWalkTest, EveryHashLeftForLaterIsJudged) {
  TempDir dir;
  std::vector<FilePin> pins;
  for (int i = 0; i < 300; ++i) {
    const std::string bytes = pack::model_bytes(static_cast<std::uint32_t>(i), 1000 + i);
    const std::string name = "f" + std::to_string(i) + ".bin";
    write_text(dir / name, bytes);
    pins.push_back({name, pack::sha256_hex(bytes), bytes.size()});
  }
  for (const int broken : {-1, 0, 150, 299}) {
    SCOPED_TRACE(broken);
    std::vector<FilePin> walked = pins;
    if (broken >= 0) {
      const auto b = static_cast<std::size_t>(broken);
      walked[b].sha256 = pins[(b + 1) % pins.size()].sha256;
      // A length error after the broken pin comes later in the walk, so the hash error wins.
      if (b + 1 < pins.size()) walked.back().bytes += 1;
    }
    PinWalk::Scope walk;
    Status status = ok();
    for (const FilePin& pin : walked) {
      status = verify_pinned_asset(dir.path(), pin);
      if (!status) break;
    }
    EXPECT_EQ(outcome(walk.finish(std::move(status))), broken < 0 ? "admitted" : "asset hash");
  }
}

// The walk's digests are the process's: a file hashed by the package's inventory is not read
// again by a walk, nor a file a walk hashed by the inventory, while it is unchanged.
TEST_P(PinWalkTest, DigestsAreSharedWithTheProcesssFileDigests) {
  TempDir dir;
  const std::string first = pack::model_bytes(5, 1 << 20), second = pack::model_bytes(6, 1 << 20);
  write_text(dir / "a.bin", first);
  write_text(dir / "b.bin", second);
  // Settled, so that what was just written counts as older than the hashes.
  ASSERT_TRUE(platform::testing::files_settled({dir / "a.bin", dir / "b.bin"}));
  const FilePin a{"a.bin", pack::sha256_hex(first), first.size()};
  const FilePin b{"b.bin", pack::sha256_hex(second), second.size()};
  ASSERT_TRUE(platform::hash_ordinary_file(dir / "a.bin", first.size()));
  std::uint64_t before = bytes_read_so_far();
  {
    PinWalk::Scope walk;
    EXPECT_EQ(outcome(verify_pinned_asset(dir.path(), a)), "admitted");
    EXPECT_EQ(outcome(verify_pinned_asset(dir.path(), b)), "admitted");
    EXPECT_EQ(outcome(walk.finish(Status(ok()))), "admitted");
  }
  EXPECT_LT(bytes_read_so_far() - before, first.size() + second.size() / 2);
  before = bytes_read_so_far();
  const auto digest = platform::hash_ordinary_file(dir / "b.bin", second.size());
  ASSERT_TRUE(digest);
  EXPECT_EQ(hex_lower(*digest), b.sha256);
  EXPECT_LT(bytes_read_so_far() - before, second.size() / 2);
}

// A file rewritten within the file clock's tick in which it was hashed, with its length and its
// modification time kept, shows the same identity as before: its digest was never remembered, so
// the new bytes are hashed.
TEST_P(PinWalkTest, FileRewrittenWithinTheTickOfItsHashIsHashedAgain) {
  TempDir dir;
  const std::string first = pack::model_bytes(7, 4096), second = pack::model_bytes(8, 4096);
  const FilePin pin_first{"a.bin", pack::sha256_hex(first), first.size()};
  const FilePin pin_second{"a.bin", pack::sha256_hex(second), second.size()};
  const auto times = [&] {
    struct stat st {};
    EXPECT_EQ(::stat((dir / "a.bin").c_str(), &st), 0);
    return std::pair{st.st_mtim, st.st_ctim};
  };
  int same_identity = 0;
  for (int attempt = 0; attempt < 200 && same_identity < 3; ++attempt) {
    write_text(dir / "a.bin", first);
    PinWalk::Scope walk;
    EXPECT_EQ(outcome(reserve_pinned_asset(dir.path(), pin_first)), "admitted");
    const auto [modified, changed] = times();
    write_text(dir / "a.bin", second);
    const struct timespec kept[2] = {modified, modified};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "a.bin").c_str(), kept, 0), 0);
    const auto [modified_after, changed_after] = times();
    if (changed_after.tv_sec != changed.tv_sec || changed_after.tv_nsec != changed.tv_nsec) continue;
    ++same_identity;
    EXPECT_EQ(outcome(reserve_pinned_asset(dir.path(), pin_second)), "admitted");
    EXPECT_EQ(outcome(walk.finish(Status(ok()))), "admitted");
  }
  if (same_identity == 0) GTEST_SKIP() << "no rewrite fell within the tick of its hash";
}

// The chains whose pinned era lies in its own directory: the root manifest alone (its physical
// world, body and motion beside it), and the hunt era with the chain below it, whose scene is read
// ahead.
struct EraChain {
  const char* name;
  pack::Pack built;
};
std::vector<EraChain> era_chains() {
  return {{"root manifest", pack::smallest_pack()}, {"hunt era", pack::reference_hunt_pack()}};
}

// The predecessor walk of the swap test: the era directory is swapped for the link out of the
// pack after its document was reserved, and the document is then walked as always.
content::testing::SwappedEra* g_swapped = nullptr;
Result<ContentSet> walk_after_swap(PinnedFile file, std::uint8_t depth, bool full_load) {
  if (!g_swapped->swap()) return fail("the era directory could not be swapped");
  return check_predecessor_era(std::move(file), depth, full_load);
}

// An era's directory is the one its document was reserved from: swapped for a link out of the
// pack once its document is reserved, the era fails as a pin out of the pack fails, and nothing
// outside is opened. Unswapped, the same chain is admitted.
TEST_P(PinWalkTest, EraDirectorySwappedOutOfThePackAfterItsDocumentWasReservedIsRefused) {
  for (const EraChain& chain : era_chains()) {
    SCOPED_TRACE(chain.name);
    content::testing::SwappedEra era(chain.built);
    ASSERT_TRUE(era.ready());
    EXPECT_EQ(outcome(check_pinned_predecessor(era.pack(), era.root_pin(), 1, false)), "admitted");
    g_swapped = &era;
    EXPECT_EQ(outcome(check_pinned_predecessor(era.pack(), era.root_pin(), 1, false, walk_after_swap)),
              "asset path escapes pack");
    g_swapped = nullptr;
    EXPECT_EQ(era.outside_opened(), std::vector<std::string>());
  }
}

// The same swap raced against the default walk, back and forth for as long as the walks last:
// whatever the era directory names when a walk comes to it, no walk opens anything outside the
// pack, and each is admitted or refused as a pin out of the pack is.
TEST_P(PinWalkTest, EraDirectorySwappedDuringWalksIsNeverLeftFor) {
  for (const EraChain& chain : era_chains()) {
    SCOPED_TRACE(chain.name);
    content::testing::SwappedEra era(chain.built);
    ASSERT_TRUE(era.ready());
    std::atomic<bool> stop{false};
    std::atomic<unsigned> swaps{0};
    std::map<std::string, int> outcomes;
    {
      std::jthread swapper([&] {
        while (!stop.load() && swaps.load() < 1'000'000) {
          if (!era.swap()) break;
          swaps.fetch_add(1);
        }
      });
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      for (int run = 0; run < 400 && std::chrono::steady_clock::now() < until; ++run) {
        ++outcomes[outcome(check_pinned_predecessor(era.pack(), era.root_pin(), 1, false))];
      }
      stop.store(true);
    }
    era.restore();
    std::string seen;
    for (const auto& [text, count] : outcomes) seen += text + ": " + std::to_string(count) + "; ";
    SCOPED_TRACE(seen + std::to_string(swaps.load()) + " swaps");
    EXPECT_GT(swaps.load(), 0u);
    EXPECT_EQ(era.outside_opened(), std::vector<std::string>());
    for (const auto& [text, count] : outcomes) {
      EXPECT_TRUE(text == "admitted" || text == "asset path escapes pack") << text;
    }
  }
}

// A remembered digest stands for the bytes of a reservation only when the file did not change
// while they were read: bytes written meanwhile are hashed, and fail their pin.
TEST_P(PinWalkTest, RememberedDigestIsNotTakenForBytesChangedWhileRead) {
  TempDir dir;
  const std::string first = pack::model_bytes(9, 4096), second = pack::model_bytes(10, 4096);
  write_text(dir / "a.bin", first);
  ASSERT_TRUE(platform::testing::files_settled({dir / "a.bin"}));
  const FilePin pin{"a.bin", pack::sha256_hex(first), first.size()};
  PinWalk::Scope walk;
  EXPECT_EQ(outcome(reserve_pinned_asset(dir.path(), pin)), "admitted");
  // Rewritten, its modification time kept, after the reservation's length test and before its read.
  struct stat st {};
  ASSERT_EQ(::stat((dir / "a.bin").c_str(), &st), 0);
  const struct timespec kept[2] = {st.st_mtim, st.st_mtim};
  const std::string path = (dir / "a.bin").string();
  platform::testing::arm_action(platform::Op::read, 1, [&] {
    write_text(path, second);
    ::utimensat(AT_FDCWD, path.c_str(), kept, 0);
  });
  EXPECT_EQ(outcome(reserve_pinned_asset(dir.path(), pin)), "asset hash");
  platform::testing::disarm_all();
  EXPECT_EQ(outcome(walk.finish(Status(ok()))), "admitted");
}

}  // namespace
}  // namespace kq::content

namespace kq::content {
namespace {

// Bytes read earlier from a file in a state that stands for them are judged as a reservation
// judges the bytes it reads: within a walk by its workers and in its turn, else at once; and once
// the process knows the digest of that state, from it.
TEST_P(PinWalkTest, BytesReadEarlierAreJudgedAsAReservationsAre) {
  TempDir dir;
  const std::string bytes = pack::model_bytes(9, 300 << 10);
  write_text(dir / "r.bin", bytes);
  // The file's change time is then settled against the reading taken before it is examined.
  ASSERT_TRUE(platform::testing::files_settled({dir / "r.bin"}));
  const int fd = ::open((dir / "r.bin").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const auto state = describe_open_file(fd);
  ::close(fd);
  ASSERT_TRUE(state);
  ASSERT_TRUE(state->stands_for_state());
  std::string other = bytes;
  other[other.size() / 2] ^= 1;
  const FilePin right{"r.bin", pack::sha256_hex(bytes), bytes.size()};
  const FilePin wrong{"r.bin", pack::sha256_hex(other), bytes.size()};
  // First within a walk, whose workers hash the bytes and remember their digest; then outside
  // one, and within one again, both from that digest.
  for (const bool in_walk : {true, false, true}) {
    SCOPED_TRACE(in_walk);
    for (const auto& [pin, expected] : {std::pair{right, "admitted"}, std::pair{wrong, "asset hash"}}) {
      std::optional<PinWalk::Scope> walk;
      if (in_walk) walk.emplace();
      Status status = judge_read_bytes(to_bytes(bytes), *state, pin);
      if (walk) status = walk->finish(std::move(status));
      EXPECT_EQ(outcome(status), expected);
    }
  }
  EXPECT_TRUE(PinWalk::known_digest(*state).has_value());
}

}  // namespace
}  // namespace kq::content
