/*
 * Runs real downloads against a test HTTPS server and checks which of the three outcomes comes
 * back. The suite creates its certificates once, while each test starts a server of its own,
 * registers an answer under a path, and then downloads from it. Some tests also read the server's
 * request log to prove what was or was not asked for, and others measure elapsed time to tell
 * which bound ended the transfer.
 */
#include "kq/release/trust/metadata_download.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>

#include "tools/https-server/https_server.h"

namespace kq::release::trust {
namespace {

using kq::testing::HttpsAnswer;
using kq::testing::HttpsServer;

// Certificates are shared through static pointers because they outlive the fixture object made for
// each test. The server and the cancellation flag are members, so every test begins with an empty
// request log and a cleared flag.
class MetadataDownloadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes running at the same time out of each other's directory.
    dir_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                     ("kq-download-" + std::to_string(::getpid())));
    std::filesystem::create_directories(*dir_);
    auto pki = kq::testing::make_test_pki(dir_->string());
    ASSERT_TRUE(pki.has_value()) << pki.error().text();
    pki_ = new kq::testing::TestPki(*pki);
  }
  static void TearDownTestSuite() {
    // Uses the path before it is deleted on the next line.
    std::filesystem::remove_all(*dir_);
    delete dir_;
    delete pki_;
  }
  void SetUp() override {
    auto server = HttpsServer::start(pki_->server_cert, pki_->server_key);
    ASSERT_TRUE(server.has_value()) << server.error().text();
    server_ = std::move(*server);
  }
  // Downloads with the test CA as trust anchor and the default timeouts; tests that need another
  // base URL, anchor or timeout call the download function directly.
  DownloadOutcome get(std::string_view role, std::uint32_t version) {
    return start_metadata_download(server_->base_url(), cancelled_, role, version,
                                   TlsAnchors{pki_->ca_cert});
  }

  static std::filesystem::path* dir_;
  static kq::testing::TestPki* pki_;
  std::unique_ptr<HttpsServer> server_;
  std::atomic<bool> cancelled_{false};
};
std::filesystem::path* MetadataDownloadTest::dir_ = nullptr;
kq::testing::TestPki* MetadataDownloadTest::pki_ = nullptr;

enum class Kind { body, not_found, failure };
Kind kind_of(const DownloadOutcome& o) {
  if (std::holds_alternative<DownloadedBody>(o)) return Kind::body;
  if (std::holds_alternative<DocumentNotFound>(o)) return Kind::not_found;
  // What remains is TransportFailure, which carries no cause, so tests that care about the cause
  // must look at the request log or the clock.
  return Kind::failure;
}

TEST_F(MetadataDownloadTest, StatusAndEncodingDecideTheOutcome) {
  struct Case {
    const char* name;
    HttpsAnswer answer;
    Kind expected;
  };
  // Exactly 1,048,576 bytes. The download refuses a piece only if it would take the body past the
  // bound, so this size passes and one more byte fails.
  const std::string big(kMetadataDocumentBound, 'a');
  const Case cases[] = {
      {"plain 200", {200, {}, "{\"signed\":1}"}, Kind::body},
      {"identity encoding", {200, {{"Content-Encoding", "identity"}}, "abc"}, Kind::body},
      {"empty body", {200, {}, ""}, Kind::body},
      {"exactly the bound in small pieces", {200, {}, big, {}, false, 7000}, Kind::body},
      {"one byte over the bound", {200, {}, big + "a", {}, false, 65536}, Kind::failure},
      {"not found", {404, {}, "gone"}, Kind::not_found},
      {"moved permanently", {301, {{"Location", "/metadata/other.json"}}, ""}, Kind::failure},
      {"found", {302, {{"Location", "/metadata/other.json"}}, ""}, Kind::failure},
      {"temporary redirect", {307, {{"Location", "/metadata/other.json"}}, ""}, Kind::failure},
      {"server error", {500, {}, ""}, Kind::failure},
      {"gzip encoding", {200, {{"Content-Encoding", "gzip"}}, "abc"}, Kind::failure},
      {"identity in other case", {200, {{"Content-Encoding", "Identity"}}, "abc"}, Kind::failure},
      {"second encoding header is not looked at",
       {200, {{"Content-Encoding", "identity"}, {"Content-Encoding", "gzip"}}, "abc"},
       Kind::body},
      {"first encoding header decides",
       {200, {{"Content-Encoding", "br"}, {"Content-Encoding", "identity"}}, "abc"},
       Kind::failure},
      // Trailer fields after a chunked body are not response headers.
      {"encoding trailer is ignored",
       {200, {}, "abc", {}, false, 2, {{"Content-Encoding", "gzip"}}},
       Kind::body},
      {"chunked body over the bound",
       {200, {}, big + "a", {}, false, 65536, {{"X-Checksum", "none"}}},
       Kind::failure},
  };
  for (const auto& c : cases) {
    server_->answer("/metadata/timestamp.json", c.answer);
    const auto outcome = get("timestamp", 0);
    EXPECT_EQ(kind_of(outcome), c.expected) << c.name;
    if (c.expected == Kind::body) {
      // Compares the content as well, since a body cut short would still be of the right kind.
      EXPECT_EQ(std::get<DownloadedBody>(outcome).bytes, to_bytes(c.answer.body)) << c.name;
    }
  }
  // The redirect target was never asked for.
  for (const auto& r : server_->requests()) EXPECT_NE(r.path, "/metadata/other.json");
}

TEST_F(MetadataDownloadTest, RequestNamesTheVersionedFileAndAsksForIdentity) {
  server_->answer("/metadata/2.root.json", {200, {}, "root two"});
  const auto outcome = get("root", 2);
  ASSERT_EQ(kind_of(outcome), Kind::body);
  const auto seen = server_->requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].path, "/metadata/2.root.json");
  // Counts 1 for a right value and 100 for a wrong one, so only a single "identity" header gives
  // 1: two of them give 2, and one beside a "gzip" gives 101.
  int identity = 0;
  for (const auto& [name, value] : seen[0].headers) {
    if (name == "accept-encoding") identity += value == "identity" ? 1 : 100;
  }
  EXPECT_EQ(identity, 1);

  // No answer was registered for version 3, so the server's 404 is what is tested here, and the
  // outcome must hand back the role and version that were asked for.
  const auto missing = get("root", 3);
  ASSERT_EQ(kind_of(missing), Kind::not_found);
  EXPECT_EQ(std::get<DocumentNotFound>(missing).role, "root");
  EXPECT_EQ(std::get<DocumentNotFound>(missing).version, 3u);
}

TEST_F(MetadataDownloadTest, RefusedBeforeAnyConnection) {
  // An unknown role and a set cancellation flag never reach the server.
  EXPECT_EQ(kind_of(get("mirrors", 0)), Kind::failure);
  // Set only after the unknown role was tried, so that refusal cannot be due to the flag. The next
  // download has a valid role and a waiting answer, which leaves the flag as the only reason to
  // refuse.
  cancelled_ = true;
  server_->answer("/metadata/timestamp.json", {200, {}, "abc"});
  EXPECT_EQ(kind_of(get("timestamp", 0)), Kind::failure);
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(MetadataDownloadTest, CertificateOutsideTheTrustedCaFails) {
  // A second server whose certificate the test CA does not vouch for; its answer would be a plain
  // success if verification let the connection through.
  auto rogue = HttpsServer::start(pki_->rogue_cert, pki_->rogue_key);
  ASSERT_TRUE(rogue.has_value());
  (*rogue)->answer("/metadata/timestamp.json", {200, {}, "abc"});
  std::atomic<bool> cancelled{false};
  const auto outcome = start_metadata_download((*rogue)->base_url(), cancelled, "timestamp", 0,
                                               TlsAnchors{pki_->ca_cert});
  EXPECT_EQ(kind_of(outcome), Kind::failure);
  // Nor does the system store know the test CA.
  server_->answer("/metadata/timestamp.json", {200, {}, "abc"});
  // Leaving out the anchors argument selects the system store.
  EXPECT_EQ(kind_of(start_metadata_download(server_->base_url(), cancelled, "timestamp", 0)),
            Kind::failure);
}

TEST_F(MetadataDownloadTest, PlainHttpIsRefused) {
  std::string base = server_->base_url();
  // Replaces the five characters of "https" and keeps host and port, so only the scheme differs
  // from a URL that works.
  base.replace(0, 5, "http");
  server_->answer("/metadata/timestamp.json", {200, {}, "abc"});
  EXPECT_EQ(kind_of(start_metadata_download(base, cancelled_, "timestamp", 0,
                                            TlsAnchors{pki_->ca_cert})),
            Kind::failure);
}

TEST_F(MetadataDownloadTest, EnvironmentProxyIsIgnored) {
  // A proxy that does not exist: a client that used it could not reach the server.
  ::setenv("https_proxy", "http://127.0.0.1:9", 1);
  ::setenv("HTTPS_PROXY", "http://127.0.0.1:9", 1);
  ::setenv("ALL_PROXY", "http://127.0.0.1:9", 1);
  server_->answer("/metadata/timestamp.json", {200, {}, "abc"});
  // The download has to run while the variables are set; they are removed straight afterwards so
  // that later tests do not inherit them.
  const auto outcome = get("timestamp", 0);
  ::unsetenv("https_proxy");
  ::unsetenv("HTTPS_PROXY");
  ::unsetenv("ALL_PROXY");
  EXPECT_EQ(kind_of(outcome), Kind::body);
}

TEST_F(MetadataDownloadTest, EndlessBodyIsCutAtTheBound) {
  server_->answer("/metadata/snapshot.json", {200, {}, "", {}, true});
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(kind_of(get("snapshot", 0)), Kind::failure);
  // Data keeps arriving, so the read timeout would not end this transfer, and the total timeout is
  // 900 s. Finishing within 10 s therefore points to the body bound.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

// The read timeout counts from the last byte received, the TLS handshake's included; the
// handshake itself is bounded by the connect timeout. Scaled down: connect 1 s, read 1.5 s.
TEST_F(MetadataDownloadTest, ReadTimeoutCountsFromTheLastByteReceived) {
  using namespace std::chrono_literals;
  // The total timeout is not named and keeps its default of 900 s, far beyond every case below.
  const DownloadTimeouts timeouts{.connect = 1000ms, .read = 1500ms};
  struct Case {
    const char* name;
    std::chrono::milliseconds handshake_stall, head_stall, body_stall;
    bool succeeds;
    // The lower limit shows that the stall or timeout really took place. The upper limit of each
    // failing case lies below its 2,500 ms stall, so the client must have given up before the
    // server went on.
    std::chrono::milliseconds at_least, below;  // how long the download takes
  };
  const Case cases[] = {
      // 0.6 s + 1.2 s exceed the read timeout together, but no silence lasts that long.
      {"slow handshake, then silence before the head", 600ms, 1200ms, 0ms, true, 1800ms, 3000ms},
      {"silence after the head", 0ms, 0ms, 2500ms, false, 1500ms, 2200ms},
      {"silence before the head", 0ms, 2500ms, 0ms, false, 1500ms, 2200ms},
      {"handshake beyond the connect bound", 2500ms, 0ms, 0ms, false, 1000ms, 1700ms},
  };
  for (const auto& c : cases) {
    // A fresh server per case: a stalled handshake of one case must not delay the next.
    auto server = HttpsServer::start(pki_->server_cert, pki_->server_key);
    ASSERT_TRUE(server.has_value()) << server.error().text();
    (*server)->stall_handshakes(c.handshake_stall);
    HttpsAnswer answer{200, {}, "late", c.body_stall};
    // Set separately from the braces above, which only reach as far as the body stall.
    answer.head_stall = c.head_stall;
    (*server)->answer("/metadata/timestamp.json", answer);
    // Started after the server is up, so its start does not count towards the measured time.
    const auto started = std::chrono::steady_clock::now();
    const auto outcome = start_metadata_download((*server)->base_url(), cancelled_, "timestamp", 0,
                                                 TlsAnchors{pki_->ca_cert}, timeouts);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(kind_of(outcome), c.succeeds ? Kind::body : Kind::failure) << c.name;
    EXPECT_GE(took, c.at_least) << c.name;
    EXPECT_LT(took, c.below) << c.name;
  }
}

TEST_F(MetadataDownloadTest, StalledServerTripsTheReadTimeoutAtFifteenSeconds) {
  // The production bound, in real time: the head arrives, then nothing for 16 s.
  server_->answer("/metadata/targets.json", {200, {}, "late", std::chrono::seconds(16)});
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(kind_of(get("targets", 0)), Kind::failure);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, std::chrono::seconds(15));
  // Below the server's 16 s pause, so the download ended by its own timeout and not because the
  // late body arrived.
  EXPECT_LT(took, std::chrono::milliseconds(15'900));
}

}  // namespace
}  // namespace kq::release::trust
