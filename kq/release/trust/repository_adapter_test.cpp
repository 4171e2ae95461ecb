/*
 * Drives the seed and trust store repositories as the TUF client would, against a real store and a
 * private copy of the fixture metadata. The helpers turn each outcome into text, so a test can
 * compare the error an attempt would end with. Repositories are created anew for each call while
 * the context lives on, which is why budgets, generation and poison carry over from one step to
 * the next. Since a refusal poisons the store, tests rebuild store and context before checking an
 * unrelated refusal.
 */
#include "kq/release/trust/repository_adapter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "kq/release/trust/release_rules.h"
#include "kq/release/trust/trust_test_support.h"
#include "tools/https-server/https_server.h"

namespace kq::release::trust {
namespace {

namespace fs = std::filesystem;

class AdapterTest : public testing::TrustStoreFixture {
 protected:
  void SetUp() override {
    TrustStoreFixture::SetUp();
    fs::create_directories(seed() / "metadata");
    for (const auto& entry : fs::directory_iterator(repo_->metadata())) {
      fs::copy_file(entry.path(), seed() / "metadata" / entry.path().filename());
    }
    context_ = make_context(now_);
  }
  fs::path seed() const { return tmp_ / "seed"; }

  // A context as an attempt builds it, after its clock record.
  std::shared_ptr<AttemptContext> make_context(std::uint64_t now) {
    auto ctx = std::make_shared<AttemptContext>();
    ctx->trust = owner_.state;
    ctx->generation = owner_.generation;
    ctx->now_ms = now;
    // fetch_add returns the old value, so adding 1 gives the number the counter now holds. Calling
    // this again makes the earlier context stale.
    ctx->attempt_generation = owner_.generation->fetch_add(1) + 1;
    auto state = owner_.state->lock();
    Payload next = (*state)->payload;
    // A store is refused unless the log's last clock record equals the context's now_ms, so the
    // record has to be written before the context is used.
    next.records.push_back(ClockRecord{now});
    EXPECT_TRUE(persist_trust_records(**state, next, false, false).has_value());
    return ctx;
  }
  // The text an attempt would end with for a fetch, or "" when the body was served.
  std::string fetch(std::string_view role, std::uint32_t version) {
    SeedRepository repo(seed(), context_);
    auto r = repo.fetch_metadata({role, version, kMetadataDocumentBound});
    if (r) return "";
    // Kept apart from the error texts, because tuf_error_text would turn a not-found into the
    // general refusal and hide that the root walk ended normally.
    if (r.error().kind() == tuf::ErrorKind::not_found) return "not found";
    return tuf_error_text(r.error());
  }
  std::string store(std::string_view role, std::uint32_t version, const Bytes& bytes) {
    TrustStoreRepository repo(context_);
    auto r = repo.store_metadata(role, version, bytes);
    return r ? "" : tuf_error_text(r.error());
  }
  std::uint64_t requests() { return (*context_->budget.lock())->requests; }
  // A new empty store and a fresh copy of the seed.
  void start_over() {
    // The owner is let go before its directory is deleted. SetUp then builds the store, the seed
    // copy and the context again, which also undoes files a test has damaged.
    owner_ = TrustOwner{};
    fs::remove_all(tmp_ / "trust");
    fs::remove_all(seed());
    SetUp();
  }

  // One instant for the whole test, so the context, the clock record and the stored metadata
  // records can be compared exactly.
  const std::uint64_t now_ = kq::testing::now_ms();
  std::shared_ptr<AttemptContext> context_;
};

TEST_F(AdapterTest, RequestShapes) {
  struct Case {
    const char* role;
    std::uint32_t version;
    const char* text;
  };
  const Case served[] = {
      {"timestamp", 0, ""}, {"snapshot", 1, ""}, {"targets", 1, ""}, {"root", 1, ""}, {"root", 2, "not found"},
  };
  // All five run on one context: serving a document does not poison, and neither does the
  // not-found of root 2.
  for (const auto& c : served) EXPECT_EQ(fetch(c.role, c.version), c.text) << c.role << c.version;
  EXPECT_FALSE(poisoned());
  for (const Case& c : {Case{"root", 0, "metadata request path/version"},
                        Case{"timestamp", 3, "metadata request path/version"},
                        Case{"mirror", 0, "metadata request path/version"}}) {
    recreate();
    context_ = make_context(now_);
    EXPECT_EQ(fetch(c.role, c.version), c.text) << c.role;
    // The request counts although it was refused, because the budget is charged before the shape
    // is examined.
    EXPECT_EQ(requests(), 1u);
    EXPECT_TRUE(poisoned());
  }
}

TEST_F(AdapterTest, RequestBudget) {
  // Root not-found passes through without poisoning, so 64 requests can be made.
  for (int i = 0; i < 64; ++i) ASSERT_EQ(fetch("root", 2), "not found") << i;
  EXPECT_EQ(fetch("root", 2), "metadata request bound");
  // The previous refusal has already poisoned the attempt, yet the text stays the same since the
  // budget is tested before the poison flag.
  EXPECT_EQ(fetch("root", 2), "metadata request bound");
  // 64 admitted requests and the two refused ones.
  EXPECT_EQ(requests(), 66u);
}

TEST_F(AdapterTest, TransferBudgetCountsWholeBodies) {
  // Leaves room for exactly one more body: the first fetch brings the total to the bound, the
  // second goes over it by a whole body.
  const std::uint64_t body = repo_->file("timestamp.json").size();
  (*context_->budget.lock())->bytes = kMaxBytesPerAttempt - body;
  EXPECT_EQ(fetch("timestamp", 0), "");  // exactly at the bound
  EXPECT_EQ(fetch("timestamp", 0), "metadata transfer bound");
  // The refused body is still in the total, as bytes are added before the comparison.
  EXPECT_EQ((*context_->budget.lock())->bytes, kMaxBytesPerAttempt + body);
}

TEST_F(AdapterTest, DocumentBounds) {
  EXPECT_TRUE(read_metadata_bounded(Bytes(kMetadataDocumentBound, ' ')).has_value());
  EXPECT_EQ(read_metadata_bounded(Bytes(kMetadataDocumentBound + 1, ' ')).error().text(), "metadata bound");
  // A seed file one byte over the bound is a failed read.
  kq::testing::write_bytes(seed() / "metadata/timestamp.json", Bytes(kMetadataDocumentBound + 1, ' '));
  EXPECT_EQ(fetch("timestamp", 0), "release repository refused");
}

TEST_F(AdapterTest, RefusedFetchesPoisonTheAttempt) {
  struct Case {
    const char* name;
    void (*prepare)(const fs::path& metadata);
    const char* role;
    std::uint32_t version;
    const char* text;
  };
  // The absent timestamp and snapshot are refusals because only a missing root may end a walk. The
  // copied root sits under the name for version 2 but states version 1, so it is read and parsed
  // before it fails.
  const Case cases[] = {
      {"missing timestamp", [](const fs::path& m) { fs::remove(m / "timestamp.json"); }, "timestamp", 0, "release repository refused"},
      {"missing snapshot", [](const fs::path& m) { fs::remove(m / "1.snapshot.json"); }, "snapshot", 1, "release repository refused"},
      {"root of another version", [](const fs::path& m) { fs::copy_file(m / "1.root.json", m / "2.root.json"); }, "root", 2, "requested metadata version"},
      {"a second hard link", [](const fs::path& m) { ::link((m / "timestamp.json").c_str(), (m / "alias").c_str()); }, "timestamp", 0, "release repository refused"},
      {"not a document", [](const fs::path& m) { kq::testing::write_bytes(m / "timestamp.json", to_bytes("[]")); }, "timestamp", 0, "TUF release verification refused"},
  };
  for (const auto& c : cases) {
    // Each case damages the seed and poisons the store, so the next one needs both afresh.
    start_over();
    c.prepare(seed() / "metadata");
    EXPECT_EQ(fetch(c.role, c.version), c.text) << c.name;
    EXPECT_TRUE(poisoned()) << c.name;
    // The flag lives in the shared trust state, so a failed fetch blocks later fetches and stores
    // alike, even for a valid document.
    EXPECT_EQ(fetch("timestamp", 0), "poisoned remote") << c.name;
    EXPECT_EQ(store("timestamp", 0, repo_->file("timestamp.json")), "poisoned callback") << c.name;
  }
}

TEST_F(AdapterTest, SeedReadRefusesWhatIsNotAnOrdinaryFileAndMissesOnlyWhatIsAbsent) {
  const fs::path metadata = seed() / "metadata";
  const auto message = [](const tuf::Result<Bytes>& read) {
    return read ? std::string("read") : read.error().message();
  };
  // The link points to a complete, valid document, so the refusal is about the link itself and not
  // about what it leads to.
  fs::rename(metadata / "timestamp.json", tmp_ / "elsewhere.json");
  fs::create_symlink(tmp_ / "elsewhere.json", metadata / "timestamp.json");
  EXPECT_EQ(message(read_seed_metadata(seed(), "timestamp", 0)), "seed metadata file refused");
  // A dangling link is present, not absent.
  fs::remove(tmp_ / "elsewhere.json");
  EXPECT_EQ(message(read_seed_metadata(seed(), "timestamp", 0)), "seed metadata file refused");
  fs::create_directory(metadata / "2.root.json");
  EXPECT_EQ(message(read_seed_metadata(seed(), "root", 2)), "seed metadata file refused");
  // The second name lies outside the seed directory, yet it raises the link count of the file
  // inside, which is enough to refuse it.
  ASSERT_EQ(::link((metadata / "1.root.json").c_str(), (tmp_ / "alias").c_str()), 0);
  EXPECT_EQ(message(read_seed_metadata(seed(), "root", 1)), "seed metadata file refused");
  kq::testing::write_bytes(metadata / "9.targets.json", Bytes(kMetadataDocumentBound + 1, ' '));
  // A different text from the cases above: the file is an ordinary one and opens, and only reading
  // it fails on size.
  EXPECT_EQ(message(read_seed_metadata(seed(), "targets", 9)), "seed metadata refused");
  kq::testing::write_bytes(metadata / "8.targets.json", Bytes(kMetadataDocumentBound, ' '));
  // Blanks are no role document, but this function only reads; parsing comes later in
  // check_fetched.
  EXPECT_EQ(message(read_seed_metadata(seed(), "targets", 8)), "read");
  auto absent = read_seed_metadata(seed(), "root", 3);
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().kind(), tuf::ErrorKind::not_found);
  EXPECT_EQ(absent.error().version(), 3u);
}

TEST_F(AdapterTest, StoreRecordsEachAcceptedDocumentOnce) {
  EXPECT_EQ(store("timestamp", 0, repo_->file("timestamp.json")), "");
  const Payload p = payload();
  // The clock record from make_context and the timestamp just stored.
  ASSERT_EQ(p.records.size(), 2u);
  const auto& m = std::get<MetadataRecord>(p.records.back());
  EXPECT_EQ(m.role, "timestamp");
  EXPECT_EQ(m.at_ms, now_);
  EXPECT_EQ(m.version, 1u);
  // The same document again is redundant; a versioned store of another role is no root alias.
  EXPECT_EQ(store("timestamp", 0, repo_->file("timestamp.json")), "redundant acceptance record");
  // The refused repeat has poisoned the store, which would otherwise answer with "poisoned
  // callback".
  recreate();
  context_ = make_context(now_);
  // Version 1 is the document's true version; it is refused because a numbered store is meant for
  // root alone.
  EXPECT_EQ(store("timestamp", 1, repo_->file("timestamp.json")), "invalid root alias");
}

TEST_F(AdapterTest, StoreNeedsTheAttemptsOwnClockAndGeneration) {
  // A later clock record than this attempt's: it may store nothing more.
  make_context(now_ + 5);
  // make_context also raised the generation. Taking over the new number gets past that earlier
  // check, so the clock comparison is what refuses.
  context_->attempt_generation = owner_.generation->load();
  EXPECT_EQ(store("timestamp", 0, repo_->file("timestamp.json")), "callback generation/time");
  // A later attempt has begun: every fetch and store of this one is stale.
  start_over();
  // This time context_ keeps its old number, so both calls stop at the generation check before the
  // clock matters.
  auto later = make_context(now_ + 5);
  EXPECT_EQ(fetch("timestamp", 0), "stale trust attempt generation");
  EXPECT_EQ(store("timestamp", 0, repo_->file("timestamp.json")), "stale trust attempt generation");
  EXPECT_TRUE(poisoned());
  EXPECT_TRUE(check_update_cancelled(std::atomic<bool>{false}).has_value());
  EXPECT_EQ(check_update_cancelled(std::atomic<bool>{true}).error().text(), "update cancelled");
}

// Works on a repository with a second root, since the alias rule needs a root newer than the one
// the store starts from. It builds no seed copy, as its tests only store.
class RootAliasTest : public AdapterTest {
 protected:
  static void SetUpTestSuite() {
    rotation_dir_ = new platform::testing::TempDir();
    auto repo = kq::testing::make_fixture_repository("root-rotation", rotation_dir_->path() / "repo");
    ASSERT_TRUE(repo.has_value()) << repo.error().text();
    rotation_ = new kq::testing::FixtureRepository(*repo);
    // A static function of the same name hides the inherited one, so the base suite's setup has to
    // be called explicitly.
    AdapterTest::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    delete rotation_;
    delete rotation_dir_;
    AdapterTest::TearDownTestSuite();
  }
  void SetUp() override {
    // A store over the rotating repository's first root.
    auto owner = save_trust_store(tmp_ / "rotation-trust", rotation_->root);
    ASSERT_TRUE(owner.has_value());
    owner_ = std::move(*owner);
    context_ = make_context(now_);
  }
  void recreate_rotation() {
    owner_ = TrustOwner{};
    fs::remove_all(tmp_ / "rotation-trust");
    SetUp();
  }
  static platform::testing::TempDir* rotation_dir_;
  static kq::testing::FixtureRepository* rotation_;
};
platform::testing::TempDir* RootAliasTest::rotation_dir_ = nullptr;
kq::testing::FixtureRepository* RootAliasTest::rotation_ = nullptr;

TEST_F(RootAliasTest, NumberedRootCopyAddsNoRecord) {
  const Bytes root2 = rotation_->file("2.root.json");
  // The log still accepts only the first root, so version 2 matches nothing recorded.
  EXPECT_EQ(store("root", 2, root2), "invalid root alias");  // before its unversioned store
  recreate_rotation();
  EXPECT_EQ(store("root", 0, root2), "");
  const std::size_t records = payload().records.size();
  // Root 2 is accepted by now, but the document states version 2 and not the 3 it is stored under.
  EXPECT_EQ(store("root", 3, root2), "invalid root alias");
  recreate_rotation();
  EXPECT_EQ(store("root", 0, root2), "");
  EXPECT_EQ(store("root", 2, root2), "");
  EXPECT_EQ(payload().records.size(), records);
  // Both stores publish, although the numbered one leaves the records as they were. The clock
  // record from make_context was written uncounted.
  EXPECT_EQ((*owner_.state->lock())->publication_count, 2u);
}

}  // namespace
}  // namespace kq::release::trust
