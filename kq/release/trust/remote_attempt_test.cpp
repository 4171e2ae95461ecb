/*
 * Runs update_trust against a local HTTPS server that serves the fixture repository, covering the
 * remote path from download to recorded trust. The fixture hands the test CA over as the trust
 * anchor, and a test gets an untrusted server by leaving that argument out. The server's request
 * log and the stored payload show what an attempt really did.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "kq/release/trust/trust_attempt.h"
#include "kq/release/trust/trust_test_support.h"
#include "tools/https-server/https_server.h"

namespace kq::release::trust {
namespace {

// The cancellation flag is always there: nothing nullable stands in for it.
template <class Flag>
concept RemoteAttemptTakes = requires(Flag flag, const TrustOwner& owner) {
  update_trust(Channel(), flag, owner, std::string_view(), std::uint64_t{});
};
static_assert(RemoteAttemptTakes<CancelFlag>);
static_assert(!RemoteAttemptTakes<std::nullptr_t>);
// A pointer of either kind could be null, and a plain bool would be a copy that a later cancel
// cannot reach.
static_assert(!RemoteAttemptTakes<std::shared_ptr<std::atomic<bool>>>);
static_assert(!RemoteAttemptTakes<std::atomic<bool>*>);
static_assert(!RemoteAttemptTakes<bool>);

class RemoteAttempt : public testing::TrustStoreFixture {
 protected:
  void SetUp() override {
    TrustStoreFixture::SetUp();
    auto pki = kq::testing::make_test_pki(tmp_.path().string());
    ASSERT_TRUE(pki.has_value());
    pki_ = *pki;
    auto server = kq::testing::HttpsServer::start(pki_.server_cert, pki_.server_key);
    ASSERT_TRUE(server.has_value());
    server_ = std::move(*server);
    server_->serve_directory("/metadata/", repo_->metadata().string());
  }
  // The channel of the repository the test server serves.
  Channel channel() const {
    Channel c;
    c.repository_base = server_->base_url();
    return c;
  }
  // The flag is set before the update starts, so the outcome does not depend on timing.
  Result<TargetAuthorization> remote(bool cancelled = false) {
    CancelFlag flag;
    if (cancelled) flag.cancel();
    return update_trust(channel(), flag, owner_, "client.vqa", kq::testing::now_ms(),
                        TlsAnchors{pki_.ca_cert});
  }
  kq::testing::TestPki pki_;
  std::unique_ptr<kq::testing::HttpsServer> server_;
};

TEST_F(RemoteAttempt, DownloadsEachRoleOnceOverHttps) {
  auto auth = remote();
  ASSERT_TRUE(auth.has_value()) << auth.error().text();
  std::vector<std::string> paths;
  for (const auto& r : server_->requests()) paths.push_back(r.path);
  // The 404 of the next root ends the root walk; it is no error.
  EXPECT_EQ(paths, (std::vector<std::string>{"/metadata/2.root.json", "/metadata/timestamp.json",
                                             "/metadata/1.snapshot.json", "/metadata/1.targets.json"}));
  // One clock record and one record each for timestamp, snapshot and targets. The root walk found
  // nothing newer and adds none.
  EXPECT_EQ(payload().records.size(), 4u);
}

TEST_F(RemoteAttempt, CancelledOrUntrustedDownloadsRefuseTheRepository) {
  auto cancelled = remote(/*cancelled=*/true);
  ASSERT_FALSE(cancelled.has_value());
  // fetch_metadata replaces the reason of a failed fetch with this general text, so cancellation
  // and a failed TLS check read the same here.
  EXPECT_EQ(cancelled.error().text(), "release repository refused");
  EXPECT_TRUE(server_->requests().empty());
  // The system store does not know the test CA.
  recreate();
  auto untrusted = update_trust(channel(), CancelFlag(), owner_, "client.vqa",
                                kq::testing::now_ms());
  ASSERT_FALSE(untrusted.has_value());
  EXPECT_EQ(untrusted.error().text(), "release repository refused");
}

}  // namespace
}  // namespace kq::release::trust
