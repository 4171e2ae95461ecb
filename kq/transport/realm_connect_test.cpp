/*
 * Exercises connect_realm from end to end: a whole conversation with close and drain, servers that
 * fail verification, other spellings of the server name, unusable inputs and the two time limits.
 * The fixture supplies the trust anchor from the shared test certificates, and each test makes its
 * own server or silent port. Successful cases close the connection, wait for the endpoint to go
 * idle and then ask the server what it saw. Failing cases also measure the time taken, which tells
 * an early refusal from a timeout.
 */
#include "kq/transport/realm_connect.h"

#include <gtest/gtest.h>
#include "tools/realm-server/compatibility_responder.h"
#include "tools/realm-server/test_realm.h"

namespace kq::transport {
namespace {

using namespace std::chrono_literals;
using realm_server::kTestServerName;

class RealmConnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& pki = realm_server::shared_test_pki();
    ASSERT_TRUE(pki) << pki.error().text();
    // Only a pointer is kept, so the shared certificates must outlive the test.
    pki_ = &*pki;
    anchor_ = realm_server::read_bytes(pki_->trusted.ca_der);
  }

  SocketAddress address_of(const realm_server::RealmServer& server) {
    return parse_socket_address(server.address()).value();
  }

  const realm_server::TestPki* pki_ = nullptr;
  Bytes anchor_;
};

// The port must be declared before the address: members are initialised in declaration order, and
// the address is parsed from the port's own.
struct SilentPort {
  realm_server::SilentUdpPort port;
  SocketAddress address = parse_socket_address(port.address()).value();
};

TEST_F(RealmConnectTest, ConversationOnOneStreamThenCloseAndDrain) {
  auto server = realm_server::start_test_server(realm_server::raw_responder(to_bytes("pong!")),
                                                pki_->trusted);
  ASSERT_TRUE(server) << server.error().text();
  auto link = connect_realm(anchor_, address_of(**server), kTestServerName);
  ASSERT_TRUE(link) << link.error().text();

  auto deadline = Clock::now() + 5s;
  auto stream = open_bidi(*link->connection, deadline);
  ASSERT_TRUE(stream) << stream.error().text();
  ASSERT_TRUE(stream->send.write_all(to_bytes("ping"), deadline));
  ASSERT_TRUE(stream->send.finish(deadline));
  auto reply = stream->recv.read_exact(5, deadline);
  ASSERT_TRUE(reply) << reply.error().text();
  EXPECT_EQ(as_text(*reply), "pong!");
  // All five bytes of the reply are read by now, so one more byte meets the end of the stream.
  auto beyond = stream->recv.read_exact(1, deadline);
  ASSERT_FALSE(beyond);
  EXPECT_EQ(beyond.error().text(), "QUIC: stream ended early");

  link->connection->close(0, "compatibility complete");
  // close() only begins the closing period, so the endpoint is still busy here; wait_idle has to
  // drive the connection through that period before idle() turns true.
  EXPECT_FALSE(link->endpoint->idle());
  ASSERT_TRUE(link->endpoint->wait_idle(deadline));
  EXPECT_TRUE(link->endpoint->idle());

  auto seen = (*server)->wait_closed(2s);
  ASSERT_TRUE(seen);
  EXPECT_EQ(as_text(seen->request), "ping");
  EXPECT_TRUE(seen->request_ended);
  EXPECT_TRUE(seen->application_close);
  EXPECT_EQ(seen->close_code, 0u);
  EXPECT_EQ(seen->close_reason, "compatibility complete");
  EXPECT_FALSE(seen->alpn_negotiated);
  EXPECT_EQ(seen->server_name, kTestServerName);
  // The transport parameters the client advertised.
  EXPECT_TRUE(seen->handshake_completed);
  // The expected numbers are written out instead of taken from the transport config, so a changed
  // limit fails here and has to be changed on purpose.
  EXPECT_EQ(seen->client_max_streams_bidi, 4u);
  EXPECT_EQ(seen->client_max_streams_uni, 4u);
  EXPECT_EQ(seen->client_max_stream_data, 16384u);
  EXPECT_EQ(seen->client_max_data, 65536u);
  EXPECT_EQ(seen->client_idle_timeout_ms, 10000u);
  EXPECT_EQ(seen->client_max_datagram_frame, 65535u);
}

TEST_F(RealmConnectTest, RefusesAServerItCannotVerify) {
  struct Case {
    const char* what;
    bool other_chain;
    const char* server_name;
  };
  // Each case has one cause of failure: the first swaps the server's chain and keeps the right
  // name, the other two keep the trusted chain and change only the name asked for.
  for (const Case& c : {Case{"chain to another CA", true, kTestServerName},
                        Case{"name not in the certificate", false, "other.test"},
                        Case{"IP literal not in the certificate", false, "127.0.0.2"}}) {
    auto server = realm_server::start_test_server(realm_server::raw_responder({}),
                                                  c.other_chain ? pki_->other : pki_->trusted);
    ASSERT_TRUE(server) << server.error().text();
    auto started = Clock::now();
    auto link = connect_realm(anchor_, address_of(**server), c.server_name);
    ASSERT_FALSE(link) << c.what;
    // Searching from position 0 backwards can match only at the start, so this requires the "TLS:
    // " prefix and leaves the rest of the text open.
    EXPECT_EQ(link.error().text().rfind("TLS: ", 0), 0u) << c.what << ": " << link.error().text();
    // Well under the five seconds of kHandshakeBound, so the failure cannot be a handshake that
    // merely ran out of time.
    EXPECT_LT(Clock::now() - started, 2s) << c.what;
    EXPECT_FALSE((*server)->observed().at(0).handshake_completed) << c.what;
  }
}

TEST_F(RealmConnectTest, OtherFormsOfTheServerName) {
  // The test certificate also names 127.0.0.1 as an IP address.
  struct Case {
    const char* server_name;
    const char* sent;  // what the server sees as server name indication
  };
  // The form with a trailing dot must reach the server as kTestServerName, while an IP address is
  // verified against the certificate but not sent as a name.
  for (const Case& c : {Case{"realm.test.", kTestServerName}, Case{"127.0.0.1", ""}}) {
    auto server =
        realm_server::start_test_server(realm_server::raw_responder(to_bytes("ok")), pki_->trusted);
    ASSERT_TRUE(server) << server.error().text();
    auto link = connect_realm(anchor_, address_of(**server), c.server_name);
    ASSERT_TRUE(link) << c.server_name << ": " << link.error().text();
    // One short conversation, so that the server has seen the handshake through.
    auto deadline = Clock::now() + 2s;
    auto stream = open_bidi(*link->connection, deadline);
    ASSERT_TRUE(stream) << stream.error().text();
    ASSERT_TRUE(stream->send.finish(deadline));
    auto reply = stream->recv.read_exact(2, deadline);
    ASSERT_TRUE(reply) << reply.error().text();
    link->connection->close(0, "compatibility complete");
    ASSERT_TRUE(link->endpoint->wait_idle(deadline));
    auto seen = (*server)->wait_closed(2s);
    ASSERT_TRUE(seen) << c.server_name;
    EXPECT_TRUE(seen->handshake_completed) << c.server_name;
    EXPECT_EQ(seen->server_name, c.sent) << c.server_name;
  }
}

TEST_F(RealmConnectTest, FailsAtTheStartForUnusableInputs) {
  SilentPort silent;
  auto v6 = parse_socket_address("[::1]:4433").value();
  struct Case {
    const char* what;
    ByteView anchor;
    const SocketAddress* address;
    const char* server_name;
    const char* text;
  };
  // The cases hold views and pointers, so the PEM bytes, like `v6` and `silent`, must live until
  // the loop ends.
  Bytes pem = realm_server::read_bytes(pki_->trusted.chain_pem);
  for (const Case& c :
       {Case{"IPv6 server on the IPv4 endpoint", anchor_, &v6, kTestServerName,
             "QUIC: server address family differs from the endpoint's"},
        Case{"server name TLS cannot use", anchor_, &silent.address, "bad name",
             "TLS: server name unusable"},
        Case{"PEM anchor", pem, &silent.address, kTestServerName,
             "trust anchor: not one DER certificate"},
        Case{"empty anchor", ByteView{}, &silent.address, kTestServerName,
             "trust anchor: not one DER certificate"}}) {
    auto started = Clock::now();
    auto link = connect_realm(c.anchor, *c.address, c.server_name);
    ASSERT_FALSE(link) << c.what;
    EXPECT_EQ(link.error().text(), c.text) << c.what;
    // A handshake with the silent port would last until its five-second bound; ending within 500
    // ms shows that the input was refused without that wait.
    EXPECT_LT(Clock::now() - started, 500ms) << c.what;
  }
}

TEST_F(RealmConnectTest, CallerDeadlineEndsAHandshakeThatGetsNoAnswer) {
  SilentPort silent;
  auto started = Clock::now();
  // The 300 ms deadline falls long before the five-second handshake bound, so the error must be
  // the expired deadline and not the bound.
  auto link = connect_realm(anchor_, silent.address, kTestServerName, started + 300ms);
  ASSERT_FALSE(link);
  EXPECT_TRUE(deadline_expired(link.error())) << link.error().text();
  EXPECT_LT(Clock::now() - started, 1s);
}

TEST_F(RealmConnectTest, HandshakeBoundIsFiveSeconds) {
  SilentPort silent;
  auto started = Clock::now();
  // Without a deadline argument the default Deadline::max() applies, and kHandshakeBound alone
  // ends the wait. The lower limit below shows that the wait was not cut short; the upper one
  // leaves no room for a second attempt.
  auto link = connect_realm(anchor_, silent.address, kTestServerName);
  auto took = Clock::now() - started;
  ASSERT_FALSE(link);
  EXPECT_EQ(link.error().text(), "QUIC handshake bound");
  EXPECT_GE(took, 5s);
  EXPECT_LT(took, 6s);
}

}  // namespace
}  // namespace kq::transport
