/*
 * Follows receipts from issue to later proof over real trust stores. The cases cover a receipt
 * that outlives later attempts and a reopening, receipts with altered fields, an owner that is
 * replaced, poisoned and closed, a payload changed behind an authorization, and metadata that has
 * expired since. The expected error texts matter as much as the refusals, because they show which
 * check in the sequence stopped the call.
 */
#include "kq/release/trust/target_receipts.h"

#include <gtest/gtest.h>

#include "kq/base/hex.h"
#include "kq/release/trust/trust_test_support.h"

namespace kq::release::trust {
namespace {

using Receipts = testing::TrustStoreFixture;

TEST_F(Receipts, ReceiptOfALiveAuthorizationVerifiesAfterLaterAttemptsAndReopening) {
  const std::uint64_t t = kq::testing::now_ms();
  auto auth = attempt(t);
  ASSERT_TRUE(auth.has_value()) << auth.error().text();
  auto receipt = check_target_owner(owner_, *auth);
  ASSERT_TRUE(receipt.has_value()) << receipt.error().text();
  EXPECT_EQ(receipt->schema, "velquor.v4.recorded-target/1");
  EXPECT_EQ(receipt->record_count, payload().records.size());
  EXPECT_EQ(receipt->authorization_at_ms, t);
  EXPECT_EQ(receipt->target, "client.vqa");
  EXPECT_EQ(receipt->bytes, auth->bytes);
  EXPECT_EQ(receipt->sha256, hex_lower(auth->sha256));
  EXPECT_EQ(receipt->prefix_sha256, hex_lower(auth->prefix_sha256));

  // Each later time is past the last recorded clock, so record_clock appends a record and the
  // receipt's count becomes a true prefix of the log.
  ASSERT_TRUE(attempt(t + 10).has_value());
  reopen();
  ASSERT_TRUE(attempt(t + 20).has_value());
  // Confirms the premise of the test: without growth, the verification below would cover only the
  // whole payload.
  EXPECT_GT(payload().records.size(), receipt->record_count);
  auto verified = verify_historical(owner_, *receipt);
  ASSERT_TRUE(verified.has_value()) << verified.error().text();
  EXPECT_EQ(verified->target, "client.vqa");
  EXPECT_EQ(verified->bytes, auth->bytes);
  EXPECT_EQ(verified->sha256, auth->sha256);
}

// Each row starts from a copy of the good receipt and changes just enough to pass the earlier
// checks and fail at the one its text names.
TEST_F(Receipts, AlteredReceiptsAreRefused) {
  const std::uint64_t t = kq::testing::now_ms();
  auto auth = attempt(t);
  ASSERT_TRUE(auth.has_value());
  const TargetReceipt good = *check_target_owner(owner_, *auth);
  ASSERT_TRUE(attempt(t + 10).has_value());  // the log grows past the receipt's prefix

  // The digest of this payload lets the "no records" row pass the prefix check, so that the clock
  // check is what refuses it.
  const Payload empty = new_trust_payload(repo_->root);
  struct Case {
    const char* name;
    // Plain function pointers work because the lambdas capture nothing; the empty digest is handed
    // in as an argument for the one row that uses it.
    void (*change)(TargetReceipt&, const std::string& empty_digest);
    const char* text;
  };
  // Flipping the low bit always gives a different character, for example '4' becomes '5', so a row
  // cannot leave its field unchanged by chance. The "shorter prefix" row keeps the original
  // digest, which belongs to one record more than the count now names.
  const Case cases[] = {
      {"schema", [](TargetReceipt& r, const std::string&) { r.schema = "velquor.v4.recorded-target/2"; }, "historical receipt identity"},
      {"bootstrap", [](TargetReceipt& r, const std::string&) { r.bootstrap_sha256[0] ^= 1; }, "historical receipt identity"},
      {"record count beyond the log", [](TargetReceipt& r, const std::string&) { r.record_count = 100; }, "historical receipt identity"},
      {"prefix digest", [](TargetReceipt& r, const std::string&) { r.prefix_sha256[5] ^= 1; }, "historical prefix identity"},
      {"shorter prefix", [](TargetReceipt& r, const std::string&) { r.record_count -= 1; }, "historical prefix identity"},
      {"time off by one", [](TargetReceipt& r, const std::string&) { r.authorization_at_ms += 1; }, "historical authorization time"},
      {"no records", [](TargetReceipt& r, const std::string& d) { r.record_count = 0; r.prefix_sha256 = d; }, "historical authorization time"},
      {"length", [](TargetReceipt& r, const std::string&) { r.bytes += 1; }, "historical target identity"},
      {"digest", [](TargetReceipt& r, const std::string&) { r.sha256[0] = r.sha256[0] == 'a' ? 'b' : 'a'; }, "historical target identity"},
      {"another target", [](TargetReceipt& r, const std::string&) { r.target = "notes/readme.txt"; }, "historical target identity"},
      {"unknown target", [](TargetReceipt& r, const std::string&) { r.target = "absent.bin"; }, "TUF release verification refused"},
  };
  const std::string empty_digest = hex_lower(sha256_digest(as_bytes(*trust_payload_json(empty))));
  for (const auto& c : cases) {
    TargetReceipt r = good;
    c.change(r, empty_digest);
    auto v = verify_historical(owner_, r);
    ASSERT_FALSE(v.has_value()) << c.name;
    EXPECT_EQ(v.error().text(), c.text) << c.name;
  }
  // The untouched receipt still verifies, so the refusals above come from the alterations and not
  // from the state of the store.
  EXPECT_TRUE(verify_historical(owner_, good).has_value());
}

// The steps build on each other: one store goes from live to poisoned, reopened, poisoned again
// and closed, so their order matters.
TEST_F(Receipts, OwnerChecks) {
  const std::uint64_t t = kq::testing::now_ms();
  auto auth = attempt(t);
  ASSERT_TRUE(auth.has_value());
  // Another installation's store.
  platform::testing::TempDir other_dir;
  auto other = save_trust_store(other_dir / "trust", repo_->root);
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(check_target_owner(*other, *auth).error().text(), "foreign target owner");
  // A newer attempt, even a failed one, revokes.
  const TargetReceipt receipt = *check_target_owner(owner_, *auth);
  // The time t - 1 lies before the recorded clock t, which record_clock refuses as a regression.
  // If the authorization held generation 1, the start of this attempt makes it 2 and its failure
  // 3.
  EXPECT_FALSE(attempt(t - 1).has_value());
  EXPECT_EQ(check_target_owner(owner_, *auth).error().text(), "release authorization revoked");
  // The failed attempt poisoned the store until it is reopened.
  auto again = attempt(t);
  EXPECT_FALSE(again.has_value());
  EXPECT_EQ(verify_historical(owner_, receipt).error().text(),
            "historical verification requires healthy reopened trust");
  reopen();
  // Verification reads no generation, so a receipt issued before the reopening still holds against
  // the same log.
  EXPECT_TRUE(verify_historical(owner_, receipt).has_value());
  auto fresh = attempt(t + 1);
  ASSERT_TRUE(fresh.has_value());
  // Poisoned after authorizing: the live authorization is refused by the owner check.
  (*owner_.state->lock())->attempt_poisoned = true;
  // Setting the flag by hand leaves the counter alone, so the liveness check passes and the flag
  // itself must refuse.
  EXPECT_EQ(check_target_owner(owner_, *fresh).error().text(), "poisoned trust owner");
  // A closed store.
  owner_ = TrustOwner{};
  EXPECT_EQ(check_authorization_live(*fresh).error().text(), "release authorization revoked");
  // The fixture's counter is gone, so its weak pointer no longer locks. The owner check reports
  // that before it compares owners, which is why another store gives "closed" here and not
  // "foreign".
  EXPECT_EQ(check_target_owner(*other, *fresh).error().text(), "closed target owner");
}

TEST_F(Receipts, PayloadChangedAfterAuthorization) {
  const std::uint64_t t = kq::testing::now_ms();
  auto auth = attempt(t);
  ASSERT_TRUE(auth.has_value());
  {
    // The block releases the state before check_target_owner takes the same lock.
    auto state = owner_.state->lock();
    Payload next = (*state)->payload;
    // Appending outside an attempt leaves the generation as it was, so only the payload digest can
    // reveal the change.
    next.records.push_back(ClockRecord{t + 1});
    ASSERT_TRUE(persist_trust_records(**state, next, false, false).has_value());
  }
  EXPECT_EQ(check_target_owner(owner_, *auth).error().text(), "target generation changed");
}

}  // namespace
}  // namespace kq::release::trust

namespace kq::release::trust {
namespace {

TEST(ReceiptAfterExpiry, VerifiesAtTheRecordedTimeNotNow) {
  // Accepted two days ago; the timestamp expired an hour ago.
  platform::testing::TempDir tmp;
  auto repo = kq::testing::make_fixture_repository("freeze", tmp / "repo");
  ASSERT_TRUE(repo.has_value()) << repo.error().text();
  auto owner = save_trust_store(tmp / "trust", repo->root);
  ASSERT_TRUE(owner.has_value());
  // Two days are 2 * 86,400,000 = 172,800,000 milliseconds. The attempt takes its time as an
  // argument, so the log records this past moment.
  const std::uint64_t then = kq::testing::now_ms() - 2 * 86'400'000;
  auto auth = update_trust(repo->dir, *owner, "client.vqa", then);
  ASSERT_TRUE(auth.has_value()) << auth.error().text();
  const TargetReceipt receipt = *check_target_owner(*owner, *auth);
  // Replacing the result with an error destroys the first owner before the same directory is
  // opened again.
  owner = fail("closed");
  auto reopened = load_trust_store(tmp / "trust", repo->root);
  ASSERT_TRUE(reopened.has_value());
  EXPECT_TRUE(verify_historical(*reopened, receipt).has_value());
  // This comes after the verification because a failed attempt poisons the state, and
  // verify_historical would then refuse.
  EXPECT_EQ(update_trust(repo->dir, *reopened, "client.vqa", kq::testing::now_ms()).error().text(),
            "current metadata expired");
}

}  // namespace
}  // namespace kq::release::trust
