/*
 * Tests the store through its files: creating, leasing, reopening, refusing altered files and
 * publishing. Each test makes its own trust directory, while the root comes from one fixture
 * repository built for the whole suite. Publishing tests hold the state's lock throughout, as
 * persist_trust_records expects, and compare trust.bin with the frame of the full log. Reopening
 * works only after the earlier owner is gone, because the lease lives as long as the owner.
 */
#include "kq/release/trust/trust_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "kq/base/sha256.h"
#include "kq/platform/fault.h"
#include "kq/platform/temp_dir.h"
#include "kq/release/trust/trust_frame.h"
#include "tests/trust/fixture_repository.h"

namespace kq::release::trust {
namespace {

using platform::testing::TempDir;

// The root and the repository directory are shared by the suite and only read; tmp_ is a member,
// so each test starts without a trust directory.
class TrustStoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    repo_dir_ = new TempDir();
    auto repo = kq::testing::make_fixture_repository("valid", repo_dir_->path() / "repo");
    ASSERT_TRUE(repo.has_value()) << repo.error().text();
    // Copied out of `repo`, which ends with this function.
    root_ = new Bytes(repo->root);
  }
  static void TearDownTestSuite() {
    delete root_;
    delete repo_dir_;
  }
  std::filesystem::path trust_dir() const { return tmp_ / "trust"; }
  Bytes trust_file() const { return kq::testing::read_bytes(trust_dir() / "trust.bin"); }

  static TempDir* repo_dir_;
  static Bytes* root_;
  TempDir tmp_;
};
TempDir* TrustStoreTest::repo_dir_ = nullptr;
Bytes* TrustStoreTest::root_ = nullptr;

TEST_F(TrustStoreTest, FreshStoreIsAnEmptyLogThatReopens) {
  auto owner = save_trust_store(trust_dir(), *root_);
  ASSERT_TRUE(owner.has_value()) << owner.error().text();
  EXPECT_EQ(owner->generation->load(), 0u);
  // 51 header bytes and 138 of JSON, 64 of them the bootstrap digest in hexadecimal. A change to
  // the schema text or the field names would move this number.
  EXPECT_EQ(trust_file().size(), 189u);
  {
    // The lock is confined to this block, so it is released before the owner is dropped below.
    auto state = owner->state->lock();
    ASSERT_TRUE(state.has_value());
    EXPECT_TRUE((*state)->payload.records.empty());
    EXPECT_FALSE((*state)->attempt_poisoned);
  }
  // While it is open the lease is held: a second open fails at once.
  auto second = load_trust_store(trust_dir(), *root_);
  ASSERT_FALSE(second.has_value());
  EXPECT_TRUE(second.error().text().starts_with("trust publication: ")) << second.error().text();
  // Assigning an error destroys the owner held in the result, and with it the lease; without this
  // the reopen would fail like the second open.
  owner = fail("closed");
  auto reopened = load_trust_store(trust_dir(), *root_);
  ASSERT_TRUE(reopened.has_value()) << reopened.error().text();
  EXPECT_TRUE((*reopened->state->lock())->payload.records.empty());
}

TEST_F(TrustStoreTest, OpeningFailures) {
  // One byte above 1 MiB. The bound is reported although the bytes aren't valid JSON either, so
  // size is checked before parsing.
  const Bytes big_root(1'048'577, '{');
  EXPECT_EQ(save_trust_store(trust_dir(), big_root).error().text(), "bootstrap bound");
  // The root is checked first, so a refused one leaves no directory that would block a later save.
  EXPECT_FALSE(std::filesystem::exists(trust_dir()));
  EXPECT_EQ(load_trust_store(trust_dir(), big_root).error().text(), "bootstrap bound");

  // An empty directory separates the two calls: loading misses the file, while saving objects to
  // the directory itself.
  std::filesystem::create_directory(trust_dir());
  EXPECT_EQ(load_trust_store(trust_dir(), *root_).error().text(),
            "trust publication: established selected file missing");
  // Saving into an existing directory fails with the directory's error, and leases nothing.
  EXPECT_EQ(save_trust_store(trust_dir(), *root_).error().text(), "File exists (os error 17)");
  EXPECT_FALSE(std::filesystem::exists(trust_dir() / "trust.owner"));
}

TEST_F(TrustStoreTest, RefusedFiles) {
  { ASSERT_TRUE(save_trust_store(trust_dir(), *root_).has_value()); }
  // The owner above lived only inside its braces, so the lease is free again and the file can be
  // altered and reloaded.
  const Bytes good = trust_file();
  // A second hard link.
  ASSERT_EQ(::link((trust_dir() / "trust.bin").c_str(), (tmp_ / "alias.bin").c_str()), 0);
  // A second name would let the file be changed from outside the leased directory, so the link
  // count is tested before the content.
  EXPECT_EQ(load_trust_store(trust_dir(), *root_).error().text(),
            "trust publication: selected file hardlink");
  std::filesystem::remove(tmp_ / "alias.bin");
  // A file longer than the largest frame.
  kq::testing::write_bytes(trust_dir() / "trust.bin", Bytes(kTrustFrameCapacity + 1, 0));
  // The reader stops one byte past the largest frame, which is enough to break the size rule
  // without reading on.
  EXPECT_EQ(load_trust_store(trust_dir(), *root_).error().text(), "trust frame");
  // A log started from another root.
  kq::testing::write_bytes(trust_dir() / "trust.bin", good);
  Bytes other_root = *root_;
  // A trailing newline leaves the root parseable but changes its digest, so the refusal comes from
  // the bootstrap comparison and not from the root's own checks.
  other_root.push_back('\n');
  EXPECT_EQ(load_trust_store(trust_dir(), other_root).error().text(),
            "trust payload canonical shape or bootstrap");
}

TEST_F(TrustStoreTest, FailedPublicationPoisonsAndLeavesAWholeFile) {
  auto owner = save_trust_store(trust_dir(), *root_);
  ASSERT_TRUE(owner.has_value());
  const Bytes before = trust_file();
  auto state = owner->state->lock();
  // A copy, so the log in memory stays at its published form while the extended one is offered.
  Payload next = (*state)->payload;
  next.records.push_back(ClockRecord{1000});
  {
    // Makes a rename fail with EIO. The fault ends with the block, so the second refusal below
    // comes from the poison and not from the disk.
    platform::testing::ScopedFault fault(platform::Op::rename, 1, EIO);
    const Status s = persist_trust_records(**state, next, false, true);
    ASSERT_FALSE(s.has_value());
    EXPECT_TRUE(s.error().text().starts_with("trust publication: ")) << s.error().text();
  }
  EXPECT_TRUE((*state)->attempt_poisoned);
  // The failure came before the new content took the name, so the old file is still there byte for
  // byte.
  EXPECT_EQ(trust_file(), before);
  EXPECT_EQ(persist_trust_records(**state, next, false, true).error().text(),
            "trust attempt poisoned; close and reopen");
  EXPECT_EQ(trust_file(), before);
}

TEST_F(TrustStoreTest, PersistPublishesKeepsThePreviousAndRefusesTooManyRecords) {
  auto owner = save_trust_store(trust_dir(), *root_);
  ASSERT_TRUE(owner.has_value());
  auto state = owner->state->lock();
  const Bytes first = trust_file();
  Payload next = (*state)->payload;
  next.records.push_back(ClockRecord{1000});
  ASSERT_TRUE(persist_trust_records(**state, next, false, true).has_value());
  EXPECT_EQ((*state)->publication_count, 1u);
  EXPECT_EQ((*state)->payload.records.size(), 1u);
  // The predecessor kept beside trust.bin is the whole frame it replaced, here the log without
  // records.
  EXPECT_EQ(kq::testing::read_bytes(trust_dir() / "trust.previous"), first);
  EXPECT_EQ(trust_file(), *encode_trust_frame(next, false));

  Payload full = (*state)->payload;
  // One record is already there, so the loop brings the log to 16,385, one above the limit.
  for (std::uint64_t i = 0; i < kMaxTrustRecords; ++i) full.records.push_back(ClockRecord{2000 + i});
  EXPECT_EQ(persist_trust_records(**state, full, false, false).error().text(), "trust record capacity");
  // The refusal came before any file was touched, so file and memory still agree and the state
  // stays usable.
  EXPECT_FALSE((*state)->attempt_poisoned);
}

TEST_F(TrustStoreTest, EveryPublicationWritesTheFrameOfTheWholeLog) {
  // Appending publications add their records' text to the JSON already written; each file must
  // still be exactly the frame of the whole log, as must that of a log that is no extension.
  auto owner = save_trust_store(trust_dir(), *root_);
  ASSERT_TRUE(owner.has_value());
  auto state = owner->state->lock();
  // Kept for the last step, where a log shorter than the published one can't be an append and must
  // be encoded whole.
  const Payload empty = (*state)->payload;
  Payload log = empty;
  std::vector<Payload> steps;
  log.records.push_back(ClockRecord{1000});
  steps.push_back(log);
  log.records.push_back(MetadataRecord{1000, "root", 2, "eyJhIjoxfQ=="});
  steps.push_back(log);
  steps.push_back(log);  // the same log again, as a root's numbered copy publishes it
  log.records.push_back(MetadataRecord{1000, "timestamp", 1, "e30="});
  log.records.push_back(ClockRecord{2000});
  steps.push_back(log);  // two records at once
  Payload other = empty;
  other.records.push_back(ClockRecord{3000});
  steps.push_back(other);  // not an extension: encoded whole
  steps.push_back(empty);
  for (const auto& step : steps) {
    ASSERT_TRUE(persist_trust_records(**state, step, false, true).has_value());
    EXPECT_EQ(trust_file(), *encode_trust_frame(step, false)) << step.records.size() << " records";
    // The kept text and its running digest are checked too, because the next append builds on
    // them; an error here would otherwise surface one publication later.
    EXPECT_EQ((*state)->published_json.text(), *trust_payload_json(step));
    EXPECT_EQ((*state)->published_json.sha256(), sha256_digest(as_bytes(*trust_payload_json(step))));
  }
}

}  // namespace
}  // namespace kq::release::trust
