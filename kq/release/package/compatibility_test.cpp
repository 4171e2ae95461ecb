/*
 * Runs the client's compatibility exchange against a real test server on the local machine and
 * checks both ends: the status the client returns and what the server saw on the wire. The fixture
 * writes the trusted certificate to a temporary directory and keeps a target describing it;
 * `serve` starts a server and puts its address into that target, so it comes before an exchange
 * that is to reach a server. Tests then spoil one thing at a time, such as the reply, the
 * manifest, the certificate file or the timing, and expect the exact error text of the step that
 * fails. The last tests use up most or all of the five-second deadline.
 */
#include "kq/release/package/compatibility.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <fstream>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/platform/fault.h"
#include "kq/platform/temp_dir.h"
#include "kq/release/package/launch_record.h"
#include "kq/protocol/frame.h"
#include "tools/realm-server/compatibility_responder.h"
#include "tools/realm-server/test_realm.h"

namespace kq::release::package {
namespace {

using namespace std::chrono_literals;
using realm_server::Fault;
using transport::Clock;

// Eight different bytes, so a nonce sent or read in the wrong byte order cannot pass for this one.
constexpr std::uint64_t kNonce = 0x1122334455667788;

// What the server claims to be. The two digests differ from each other, so swapping them would
// show; wire and profile keep the tuple's own defaults.
protocol::CompatibilityTuple server_tuple() {
  protocol::CompatibilityTuple tuple;
  tuple.world = 7;
  tuple.realm_namespace.fill(0x11);
  tuple.content_identity.fill(0x22);
  return tuple;
}

// Gives the manifest that matches `tuple`: digests become lower-case hex because the exchange
// parses them back from text, so bytes of 0x11 turn into a run of "11" pairs. Wire and profile are
// copied over, so a change of their defaults cannot make the two sides disagree.
Manifest manifest_for(const protocol::CompatibilityTuple& tuple) {
  Manifest manifest;
  manifest.world = tuple.world;
  manifest.realm_namespace = hex_lower(tuple.realm_namespace);
  manifest.content_identity = hex_lower(tuple.content_identity);
  manifest.wire = tuple.wire;
  manifest.profile = tuple.profile;
  // Read only by `check_realm_compatibility`, which joins it to the release directory; the direct
  // exchange ignores it.
  manifest.launch = "rookmarle-client.json";
  return manifest;
}

void write_file(const std::filesystem::path& path, ByteView bytes) {
  // Truncation lets a test replace a file it wrote before. The stream is a temporary that closes
  // at the end of this statement, so the bytes are out before the client opens the file.
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Members are destroyed in reverse order, so the server goes before the target and the temporary
// directory. Tests change `target_` freely, because GoogleTest builds a new fixture for each one.
class CompatibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& pki = realm_server::shared_test_pki();
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so tests may use
    // `pki_` without a check.
    ASSERT_TRUE(pki) << pki.error().text();
    // Only a pointer is kept, so the shared keys must outlive the fixture.
    pki_ = &*pki;
    Bytes der = realm_server::read_bytes(pki_->trusted.ca_der);
    write_file(dir_ / "realm.der", der);
    target_.server_name = realm_server::kTestServerName;
    target_.certificate_path = dir_ / "realm.der";
    // The pin is taken from the same bytes as the file, so the exchange's hash check passes until
    // a test changes one without the other.
    target_.certificate_sha256 = hex_lower(sha256_digest(der));
  }

  // Starts a server with the given responder and points the target at it.
  void serve(realm_server::Responder respond, const realm_server::ServerChain* chain = nullptr,
             std::chrono::milliseconds delay = {}, std::chrono::milliseconds ack_delay = 25ms) {
    // Without a chain the server presents the one that leads to the CA in realm.der, which is what
    // the client trusts.
    auto started = realm_server::start_test_server(std::move(respond), chain ? *chain : pki_->trusted,
                                                   delay, ack_delay);
    ASSERT_TRUE(started) << started.error().text();
    // In a loop this drops the previous case's server, after the new one has started, so what is
    // observed later belongs to the current case alone.
    server_ = std::move(*started);
    // This overwrites any address set earlier, so a test that wants another one must set it after
    // `serve`.
    target_.address = server_->address();
  }

  Status exchange(const Manifest& manifest, std::uint64_t nonce = kNonce) {
    // Goes past `probe_realm_compatibility` so that the nonce is known. The deadline counts from
    // this call, which leaves the server's start-up out of it.
    return exchange_compatibility(target_, nonce, manifest, Clock::now() + kCompatibilityDeadline);
  }

  const realm_server::TestPki* pki_ = nullptr;
  platform::testing::TempDir dir_;
  RealmTarget target_;
  std::unique_ptr<realm_server::RealmServer> server_;
};

TEST_F(CompatibilityTest, AcceptedExchangeClosesWithCodeZeroAndReason) {
  serve(realm_server::compatibility_responder(server_tuple()));
  auto started = Clock::now();
  auto result = exchange(manifest_for(server_tuple()));
  ASSERT_TRUE(result) << result.error().text();
  // Far below the five-second deadline, so an exchange that succeeds only after some long wait
  // fails here.
  EXPECT_LT(Clock::now() - started, 2s);

  auto seen = server_->wait_closed(2s);
  ASSERT_TRUE(seen);
  // The request on the wire: its length, then the 15-byte frame with our nonce.
  auto frame = protocol::encode_legacy_frame(
      protocol::RealmMessage{protocol::CompatibilityMessage::request(kNonce)});
  ASSERT_TRUE(frame);
  // The length prefix takes 4 bytes, so 4 + 15 = 19 bytes are expected in all.
  EXPECT_EQ(seen->request, realm_server::length_prefixed(*frame));
  // Holds because the client finishes its send side before it waits for the reply.
  EXPECT_TRUE(seen->request_ended);
  EXPECT_TRUE(seen->application_close);
  EXPECT_EQ(seen->close_code, 0u);
  EXPECT_EQ(seen->close_reason, "compatibility complete");
}

// The two texts tell where a reply failed. One that decodes but differs from the expected message
// is "realm incompatible or unavailable"; one that `read_realm_frame` refuses is "realm
// compatibility reply". Wire 5 belongs to the second group, as it is already refused in decoding.
TEST_F(CompatibilityTest, ServerFaultsEndWithTheirTexts) {
  struct Case {
    const char* what;
    realm_server::Responder respond;
    const char* text;
  };
  auto tuple = server_tuple();
  Bytes bound_plus_one{0x01, 0x10, 0x00, 0x00};  // 4097, and no body at all
  const Case cases[] = {
      {"wrong nonce", realm_server::compatibility_responder(tuple, Fault::wrong_nonce),
       "realm incompatible or unavailable"},
      {"status 0", realm_server::compatibility_responder(tuple, Fault::status_zero),
       "realm incompatible or unavailable"},
      {"request echoed", realm_server::compatibility_responder(tuple, Fault::echo_request),
       "realm incompatible or unavailable"},
      {"namespace byte", realm_server::compatibility_responder(tuple, Fault::namespace_byte),
       "realm incompatible or unavailable"},
      {"content byte", realm_server::compatibility_responder(tuple, Fault::content_byte),
       "realm incompatible or unavailable"},
      {"another world", realm_server::compatibility_responder(tuple, Fault::other_world),
       "realm incompatible or unavailable"},
      {"wire 5 in the reply", realm_server::compatibility_responder(tuple, Fault::wire_five),
       "realm compatibility reply"},
      {"length 0", realm_server::raw_responder(Bytes{0, 0, 0, 0}), "realm compatibility reply"},
      {"length 4097", realm_server::raw_responder(bound_plus_one), "realm compatibility reply"},
      {"stream ends inside the length", realm_server::raw_responder(Bytes{15, 0}),
       "realm compatibility reply"},
      {"stream ends at once", realm_server::raw_responder(Bytes{}), "realm compatibility reply"},
  };
  for (const Case& c : cases) {
    serve(c.respond);
    // The manifest matches the unspoiled tuple, so the responder's fault is the only reason to
    // refuse.
    auto result = exchange(manifest_for(tuple));
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error().text(), c.text) << c.what;
    // Whatever the reply, the connection is closed as usual.
    auto seen = server_->wait_closed(2s);
    ASSERT_TRUE(seen) << c.what;
    // `exchange_compatibility` holds on to the failed outcome, closes the connection and waits for
    // it to drain before returning; only an expired deadline skips the close.
    EXPECT_EQ(seen->close_reason, "compatibility complete") << c.what;
  }
}

// The manifest's digests are parsed only after the reply has arrived, so even the malformed ones
// need a server that answers. Their "public digest grammar" passes through unchanged, since that
// parse is not wrapped in `step`.
TEST_F(CompatibilityTest, ManifestThatCannotMatch) {
  serve(realm_server::compatibility_responder(server_tuple()));
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table must capture nothing.
    void (*change)(Manifest&);
    const char* text;
  };
  const Case cases[] = {
      // The wire decodes only tuples with wire 6, so a release declaring wire 5 never matches.
      {"wire 5", [](Manifest& m) { m.wire = 5; }, "realm incompatible or unavailable"},
      {"upper-case namespace",
       [](Manifest& m) { m.realm_namespace = std::string(64, 'A'); }, "public digest grammar"},
      {"short content identity",
       [](Manifest& m) { m.content_identity.pop_back(); }, "public digest grammar"},
  };
  for (const Case& c : cases) {
    // Built anew for each case so that changes do not add up. The upper-case namespace has the
    // right length and fails on its letters alone; the content identity fails on being one digit
    // short.
    Manifest manifest = manifest_for(server_tuple());
    c.change(manifest);
    auto result = exchange(manifest);
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error().text(), c.text) << c.what;
  }
}

TEST_F(CompatibilityTest, NonceOneIsSentForARandomZero) {
  EXPECT_EQ(nonce_from_bytes({0, 0, 0, 0, 0, 0, 0, 0}), 1u);
  // The loop starts at the last byte: 0x11, then 0x1122, then 0x112233, until 0x88 lands in the
  // lowest place.
  EXPECT_EQ(nonce_from_bytes({0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}), kNonce);
  serve(realm_server::compatibility_responder(server_tuple()));
  // The empty braces make an array of eight zero bytes, so the exchange is run with nonce 1.
  ASSERT_TRUE(exchange(manifest_for(server_tuple()), nonce_from_bytes({})));
  auto seen = server_->wait_closed(2s);
  ASSERT_TRUE(seen);
  // Fatal, because the next line indexes into the request. The nonce fills the last eight bytes,
  // 11 to 18.
  ASSERT_EQ(seen->request.size(), 19u);
  EXPECT_EQ(seen->request[11], 1);  // the nonce's low byte, after length, magic, version, tag
}

TEST_F(CompatibilityTest, RandomSourceFailure) {
  // The nonce is drawn before the certificate is read or a connection tried, so this test needs no
  // server and the target's address stays empty.
  platform::testing::ScopedFault fault(platform::Op::random, 1, EIO);
  auto result = probe_realm_compatibility(target_, manifest_for(server_tuple()));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "compatibility randomness");
}

TEST_F(CompatibilityTest, NoConnectionWithoutTheRightServerOrAnchor) {
  struct Case {
    const char* what;
    bool other_chain;
    const char* server_name;
    const char* address;  // nullptr: the server's
    const char* text;
  };
  // The split in the texts follows the order of steps: the last two addresses fail to parse,
  // before a connection is tried, while "[::1]:4433" parses and fails only in connecting.
  const Case cases[] = {
      {"chain to another CA", true, nullptr, nullptr, "realm unavailable"},
      {"name not in the certificate", false, "other.test", nullptr, "realm unavailable"},
      {"IPv6 address on the IPv4 endpoint", false, nullptr, "[::1]:4433", "realm unavailable"},
      {"host name instead of an address", false, nullptr, "localhost:4433", "realm address"},
      {"address without a port", false, nullptr, "127.0.0.1", "realm address"},
  };
  for (const Case& c : cases) {
    // The client's anchor stays the trusted CA in both cases; only the chain the server presents
    // changes.
    serve(realm_server::compatibility_responder(server_tuple()),
          c.other_chain ? &pki_->other : &pki_->trusted);
    if (c.server_name) target_.server_name = c.server_name;
    // Has to follow `serve`, which sets the address itself.
    if (c.address) target_.address = c.address;
    auto result = exchange(manifest_for(server_tuple()));
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error().text(), c.text) << c.what;
    // `serve` resets the address but not the name, so without this "other.test" would carry over
    // and make the next cases fail for the wrong reason.
    target_.server_name = realm_server::kTestServerName;
  }
}

TEST_F(CompatibilityTest, CertificateFileIsReadAgainAndCheckedAgainstItsPin) {
  serve(realm_server::compatibility_responder(server_tuple()));
  Manifest manifest = manifest_for(server_tuple());

  // Swapped for another CA's certificate since the package was loaded: never trusted.
  write_file(target_.certificate_path, realm_server::read_bytes(pki_->other.ca_der));
  // The pin still names the old file, so the hash of the new bytes differs and the exchange stops
  // there.
  auto swapped = exchange(manifest);
  ASSERT_FALSE(swapped);
  EXPECT_EQ(swapped.error().text(), "public transport pin");
  // Shows that the refusal came before any connection reached the server.
  EXPECT_TRUE(server_->observed().empty());

  // A PEM text that matches its pin is still no trust anchor.
  Bytes pem = realm_server::read_bytes(pki_->trusted.chain_pem);
  write_file(target_.certificate_path, pem);
  // Moving the pin along with the file gets past the hash check, so the failure below comes from
  // using the bytes as an anchor.
  target_.certificate_sha256 = hex_lower(sha256_digest(pem));
  auto not_der = exchange(manifest);
  ASSERT_FALSE(not_der);
  EXPECT_EQ(not_der.error().text(), "realm unavailable");

  // The read's own texts pass unchanged.
  write_file(target_.certificate_path, Bytes(65537, 0x30));
  // One byte more than 64 KiB. The pin is stale by now, but the read fails before anything is
  // hashed.
  auto too_big = exchange(manifest);
  ASSERT_FALSE(too_big);
  EXPECT_EQ(too_big.error().text(), "public file bound");
  target_.certificate_path = dir_ / "missing.der";
  auto missing = exchange(manifest);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "public file unavailable");
}

// A release directory whose launch record names the server, in both trust modes: the pinned
// transport certificate is the one anchor either way.
TEST_F(CompatibilityTest, ReleaseDirectoryIsProbedThroughItsLaunchRecord) {
  serve(realm_server::compatibility_responder(server_tuple()));
  Launch launch;
  launch.schema = std::string(kLaunchSchema);
  launch.provider = Policy{std::string(kPolicySchema), "https://login.example.test", "velquor",
                           "client", PlatformTrust{}};
  launch.world = 99;  // the record's own world is not what the server is asked about
  launch.address = target_.address;
  launch.server_name = target_.server_name;
  launch.certificate = "realm.der";
  launch.certificate_sha256 = target_.certificate_sha256;
  launch.content = "realm.der";
  launch.content_identity = std::string(64, '0');
  launch.profile = 5;
  Manifest manifest = manifest_for(server_tuple());
  // The record lies in the release as its manifest declares it.
  const auto write_record = [&] {
    // The lambda captures by reference and hashes the exact text it writes, so it must be called
    // again after each change to `launch`; otherwise the file on disk and the manifest's entry
    // stay those of the earlier record.
    const std::string record = json::write_canonical(launch);
    platform::testing::write_test_file(dir_ / "rookmarle-client.json", record);
    manifest.files = {Entry{"rookmarle-client.json", record.size(),
                            hex_lower(sha256_digest(as_bytes(record)))}};
  };

  // Nothing has been written yet, so the launch record itself is the missing file.
  EXPECT_EQ(platform::testing::text_of(check_realm_compatibility(dir_.path(), manifest)),
            "public file unavailable");
  write_record();
  EXPECT_EQ(platform::testing::text_of(check_realm_compatibility(dir_.path(), manifest)), "ok");
  // Proves that "ok" came from an exchange that reached the server and was closed.
  ASSERT_TRUE(server_->wait_closed(2s));

  // Not a certificate at all, only a text whose hash the record pins. Were it ever used as the
  // transport anchor, the connection would fail.
  const std::string ca = "an isolated CA, never an anchor";
  platform::testing::write_test_file(dir_ / "rookmarle-ca.der", ca);
  launch.provider.trust = IsolatedCaTrust{hex_lower(sha256_digest(as_bytes(ca)))};
  write_record();
  EXPECT_EQ(platform::testing::text_of(check_realm_compatibility(dir_.path(), manifest)), "ok");

  launch.certificate_sha256 = std::string(64, '1');
  // Declares the changed record in the manifest as well, so the refusal is about the certificate's
  // pin and not about the record's own identity.
  write_record();
  EXPECT_EQ(platform::testing::text_of(check_realm_compatibility(dir_.path(), manifest)),
            "public transport pin");

  // A record written after the release was verified is not the one its manifest declares.
  launch.certificate_sha256 = target_.certificate_sha256;
  // The copy must be taken before `write_record`, which updates `manifest` in place. Only the
  // 64-digit pin differs between the two records, so their sizes are equal and the hash alone
  // gives the change away.
  const Manifest declared = manifest;
  write_record();
  EXPECT_EQ(platform::testing::text_of(check_realm_compatibility(dir_.path(), declared)),
            "inventory file identity");
}

// ---- the deadline (these run for about five seconds each) ----

TEST_F(CompatibilityTest, SilentUdpPortEndsAtTheDeadline) {
  realm_server::SilentUdpPort silent;
  target_.address = silent.address();

  auto started = Clock::now();
  // Uses the full probe, which sets its own deadline, so the five seconds themselves are under
  // test.
  auto result = probe_realm_compatibility(target_, manifest_for(server_tuple()));
  auto took = Clock::now() - started;
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "realm compatibility deadline");
  // `started` is taken before the probe sets its deadline, so an expiry can never measure less
  // than five seconds.
  EXPECT_GE(took, 5s);
  EXPECT_LT(took, 5500ms);
}

// Here the connection stands and the wait is for the reply. `step` lets the deadline error through
// instead of turning it into "realm compatibility reply", and that is what makes the exchange
// return without closing.
TEST_F(CompatibilityTest, SilenceAfterTheHandshakeEndsAtTheDeadline) {
  serve(realm_server::compatibility_responder(server_tuple(), Fault::silent));
  auto started = Clock::now();
  auto result = exchange(manifest_for(server_tuple()));
  auto took = Clock::now() - started;
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "realm compatibility deadline");
  EXPECT_LT(took, 5500ms);
  // Abandoned where it stood: no close was sent.
  EXPECT_FALSE(server_->wait_closed(300ms));
}

// The reply leaves about 0.7 seconds for the handshake, the close and its drain. With the default
// 25 ms acknowledgement delay the drain, three probe timeouts, fits into that.
TEST_F(CompatibilityTest, ReplyJustBeforeTheDeadline) {
  serve(realm_server::compatibility_responder(server_tuple()), nullptr, 4300ms);
  auto result = exchange(manifest_for(server_tuple()));
  EXPECT_TRUE(result) << result.error().text();
}

TEST_F(CompatibilityTest, ClosingPeriodThatRunsPastTheDeadline) {
  // A matching reply at about 4.3 seconds; the server's long acknowledgement delay makes the
  // client's closing period last well over a second, so the wait for it crosses the deadline.
  serve(realm_server::compatibility_responder(server_tuple()), nullptr, 4300ms, 500ms);
  auto result = exchange(manifest_for(server_tuple()));
  // A matching reply is not enough: the exchange succeeds only if the connection has also drained
  // in time.
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "realm compatibility deadline");
  auto seen = server_->wait_closed(1s);
  ASSERT_TRUE(seen);  // the close was sent before the wait ran out
  EXPECT_EQ(seen->close_reason, "compatibility complete");
}

}  // namespace
}  // namespace kq::release::package
