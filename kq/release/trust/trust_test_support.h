// What the trust tests share: one generated repository per test program and a fresh trust store
// per test. Test code only.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "kq/platform/temp_dir.h"
#include "kq/release/trust/trust_attempt.h"
#include "kq/release/trust/trust_store.h"
#include "tests/trust/fixture_repository.h"

namespace kq::release::trust::testing {

class TrustStoreFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    repo_dir_ = new platform::testing::TempDir();
    auto repo = kq::testing::make_fixture_repository("valid", repo_dir_->path() / "repo");
    ASSERT_TRUE(repo.has_value()) << repo.error().text();
    repo_ = new kq::testing::FixtureRepository(*repo);
  }
  static void TearDownTestSuite() {
    delete repo_;
    delete repo_dir_;
  }
  void SetUp() override { open_new(); }

  void open_new() {
    auto owner = save_trust_store(tmp_ / "trust", repo_->root);
    ASSERT_TRUE(owner.has_value()) << owner.error().text();
    owner_ = std::move(*owner);
  }
  // A new, empty store in place of the current one.
  void recreate() {
    owner_ = TrustOwner{};
    std::filesystem::remove_all(tmp_ / "trust");
    open_new();
  }
  // Drops the open store and opens trust.bin again, as the next run would.
  void reopen() {
    owner_ = TrustOwner{};
    auto owner = load_trust_store(tmp_ / "trust", repo_->root);
    ASSERT_TRUE(owner.has_value()) << owner.error().text();
    owner_ = std::move(*owner);
  }
  Result<TargetAuthorization> attempt(std::uint64_t now_ms, std::string_view target = "client.vqa") {
    return update_trust(repo_->dir, owner_, target, now_ms);
  }
  Payload payload() { return (*owner_.state->lock())->payload; }
  bool poisoned() { return (*owner_.state->lock())->attempt_poisoned; }
  Bytes trust_file() const { return kq::testing::read_bytes(tmp_ / "trust" / "trust.bin"); }

  static platform::testing::TempDir* repo_dir_;
  static kq::testing::FixtureRepository* repo_;
  platform::testing::TempDir tmp_;
  TrustOwner owner_;
};

inline platform::testing::TempDir* TrustStoreFixture::repo_dir_ = nullptr;
inline kq::testing::FixtureRepository* TrustStoreFixture::repo_ = nullptr;

}  // namespace kq::release::trust::testing
