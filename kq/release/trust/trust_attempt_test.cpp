/*
 * Runs trust attempts on a fixture's store and compares three things: the records in trust.bin,
 * the authorization handed back and the shared generation counter. A new attempt revokes the
 * authorization before it, and a failed one also poisons the owner until the store is reopened.
 * The time is an argument, so a test decides whether the clock stands still, advances or goes
 * back.
 */
#include "kq/release/trust/trust_attempt.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "kq/base/hex.h"
#include "kq/release/trust/target_receipts.h"
#include "kq/release/trust/trust_frame.h"
#include "kq/release/trust/trust_test_support.h"

namespace kq::release::trust {
namespace {

using Attempt = testing::TrustStoreFixture;

// Flattens the log to one string per record, such as "clock@1000" or "timestamp@1000", so that
// order, kind and time are compared in one step.
std::vector<std::string> kinds(const Payload& p) {
  std::vector<std::string> out;
  for (const auto& r : p.records) {
    if (const auto* m = std::get_if<MetadataRecord>(&r)) {
      out.push_back(m->role + "@" + std::to_string(m->at_ms));
    } else {
      out.push_back("clock@" + std::to_string(std::get<ClockRecord>(r).at_ms));
    }
  }
  return out;
}

TEST_F(Attempt, FreshStoreRecordsTheClockThenEachRoleAndAuthorizes) {
  const std::uint64_t t = kq::testing::now_ms();
  auto auth = attempt(t);
  ASSERT_TRUE(auth.has_value()) << auth.error().text();
  const std::string at = std::to_string(t);
  EXPECT_EQ(kinds(payload()), (std::vector<std::string>{"clock@" + at, "timestamp@" + at,
                                                        "snapshot@" + at, "targets@" + at}));
  EXPECT_EQ(auth->target, "client.vqa");
  EXPECT_EQ(auth->generation, 1u);
  // A new owner counts from 0 and the attempt raises the counter once at its start, so the
  // authorization and the counter both stand at 1.
  EXPECT_EQ(owner_.generation->load(), 1u);
  const Bytes target_file = kq::testing::read_bytes(repo_->dir / "scenario.json");
  // The fixture's scenario.json holds the expected digest as hexadecimal text; finding it there
  // ties the authorization to the repository's data, not to a value the attempt computed.
  EXPECT_NE(std::string(as_text(target_file)).find(hex_lower(auth->sha256)), std::string::npos);
  // The prefix digest is the digest of the payload part of trust.bin as last published.
  const auto json = unframe_trust_json(trust_file());
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ(auth->prefix_sha256, sha256_digest(*json));
  EXPECT_TRUE(check_authorization_live(*auth).has_value());
}

TEST_F(Attempt, SameClockAppendsNothingAndANewAttemptRevokesTheOld) {
  const std::uint64_t t = kq::testing::now_ms();
  auto first = attempt(t);
  ASSERT_TRUE(first.has_value()) << first.error().text();
  const Bytes after_first = trust_file();
  // On the same open store: nothing new is fetched, nothing appended, the first is revoked.
  auto second = attempt(t);
  ASSERT_TRUE(second.has_value()) << second.error().text();
  // Comparing whole files also shows that no record was rewritten in place.
  EXPECT_EQ(trust_file(), after_first);
  EXPECT_EQ(check_authorization_live(*first).error().text(), "release authorization revoked");
  EXPECT_TRUE(check_authorization_live(*second).has_value());
  // After reopening, a later clock adds one clock record and nothing else.
  reopen();
  EXPECT_EQ(check_authorization_live(*second).error().text(), "release authorization revoked");
  // Counted after the reopen, so the difference below comes from the attempt at t + 7 alone.
  const std::size_t records = payload().records.size();
  ASSERT_TRUE(attempt(t + 7).has_value());
  EXPECT_EQ(payload().records.size(), records + 1);
  EXPECT_TRUE(std::holds_alternative<ClockRecord>(payload().records.back()));
}

TEST_F(Attempt, FailuresPoisonTheOwnerAndRevoke) {
  const std::uint64_t t = kq::testing::now_ms();
  auto good = attempt(t);
  ASSERT_TRUE(good.has_value());
  const Bytes recorded = trust_file();
  struct Case {
    std::uint64_t now;
    const char* text;
  };
  // Both times are tried against a log whose last clock is t. The first is one millisecond
  // earlier; the second is far later than t, so it can't be refused as a regression and must fail
  // on its range.
  for (const Case& c : {Case{t - 1, "clock regression"}, Case{8'210'266'876'800'000, "UTC time range"}}) {
    SCOPED_TRACE(c.text);
    reopen();
    // A poisoned owner would refuse this attempt, so its success shows that reopening cleared the
    // previous case. It runs at t again and appends nothing, which keeps `recorded` valid for both
    // cases.
    auto ok_again = attempt(t);
    ASSERT_TRUE(ok_again.has_value()) << ok_again.error().text();
    auto refused = attempt(c.now);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(), c.text);
    EXPECT_EQ(trust_file(), recorded);
    EXPECT_TRUE(poisoned());
    EXPECT_EQ(check_authorization_live(*ok_again).error().text(), "release authorization revoked");
    // Two raises: one at the start, one for the failure.
    EXPECT_EQ(owner_.generation->load(), ok_again->generation + 2);
    EXPECT_EQ(attempt(t).error().text(), "trust attempt poisoned; close and reopen");
  }
}

TEST_F(Attempt, TargetThatTheTargetsDoNotDescribe) {
  for (const char* name : {"missing.vqa", "../client.vqa", ""}) {
    // Each name gets a new store, because an owner poisoned by the previous refusal would answer
    // with the poison text instead.
    recreate();
    auto refused = attempt(kq::testing::now_ms(), name);
    ASSERT_FALSE(refused.has_value()) << name;
    EXPECT_EQ(refused.error().text(), "TUF release verification refused") << name;
  }
}

TEST_F(Attempt, HolderLeavingByAnExceptionPoisonsTheTrustMutex) {
  const std::uint64_t t = kq::testing::now_ms();
  auto auth = attempt(t);
  ASSERT_TRUE(auth.has_value());
  // Taken while the mutex is still good, so that the later refusals can only come from the
  // poisoned lock.
  const TargetReceipt receipt = *check_target_owner(owner_, *auth);
  try {
    // Unwinding destroys `held` while the exception is in flight, and that is what marks the mutex
    // as poisoned.
    auto held = owner_.state->lock();
    throw std::runtime_error("holder failed half-way");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(check_target_owner(owner_, *auth).error().text(), "trust mutex");
  EXPECT_EQ(verify_historical(owner_, receipt).error().text(), "trust mutex");
  EXPECT_EQ(attempt(t).error().text(), "trust mutex poisoned");
  // Reopening the store from trust.bin clears it.
  reopen();
  // The receipt dates from before the reopen and still verifies, unlike an authorization, which a
  // reopen revokes.
  EXPECT_TRUE(verify_historical(owner_, receipt).has_value());
}

}  // namespace
}  // namespace kq::release::trust
