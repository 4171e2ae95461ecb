/*
 * Checks the frame reader and writer over a real connection to a test server. connect() starts a
 * server with a fixed reply and leaves the link and one open stream in the fixture. A test then
 * either calls finish_and_read to end its request and take one frame, or writes frames and calls
 * received(), which closes the connection and drains the endpoint before it asks the server for
 * the request bytes.
 */
#include "kq/transport/realm_frame.h"

#include <gtest/gtest.h>

#include "kq/base/decode.h"
#include "kq/protocol/frame.h"
#include "kq/transport/realm_connect.h"
#include "tools/realm-server/compatibility_responder.h"
#include "tools/realm-server/test_realm.h"

namespace kq::transport {
namespace {

using namespace std::chrono_literals;

// The nonce 9 is what the reading test looks for after decoding.
Bytes reply_frame() {
  protocol::CompatibilityTuple tuple;
  tuple.world = 3;
  return protocol::encode_legacy_frame(
             protocol::RealmMessage{protocol::CompatibilityMessage::reply(9, tuple)})
      .value();
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One connection to a server that answers with `reply`; `send` runs on the stream first.
class RealmFrameTest : public ::testing::Test {
 protected:
  void connect(Bytes reply) {
    const auto& pki = realm_server::shared_test_pki();
    ASSERT_TRUE(pki) << pki.error().text();
    auto server = realm_server::start_test_server(realm_server::raw_responder(std::move(reply)),
                                                  pki->trusted);
    ASSERT_TRUE(server) << server.error().text();
    server_ = std::move(*server);
    auto link = connect_realm(realm_server::read_bytes(pki->trusted.ca_der),
                              parse_socket_address(server_->address()).value(),
                              realm_server::kTestServerName);
    ASSERT_TRUE(link) << link.error().text();
    // When a test connects again, this drops the old connection before its endpoint. The old
    // server is already gone by then, replaced a few lines above.
    link_ = std::move(*link);
    auto stream = open_bidi(*link_.connection, deadline_);
    ASSERT_TRUE(stream) << stream.error().text();
    stream_ = *stream;
  }

  // Ends the request and reads one frame.
  Result<protocol::RealmMessage> finish_and_read() {
    KQ_TRY(stream_.send.finish(deadline_));
    return read_realm_frame(stream_.recv, deadline_);
  }

  // The bytes the server received, once the connection is closed.
  Bytes received() {
    // The close has to come first: wait_idle drives a connection that is already closing.
    link_.connection->close(0, "done");
    EXPECT_TRUE(link_.endpoint->wait_idle(deadline_));
    auto seen = server_->wait_closed(2s);
    // If the server reports no close in time, the result is empty and the callers' comparisons
    // fail.
    return seen ? seen->request : Bytes{};
  }

  Deadline deadline_ = Clock::now() + 10s;
  // Declared before link_, so the link is destroyed first, while the server still exists.
  std::unique_ptr<realm_server::RealmServer> server_;
  RealmLink link_;
  BidiStream stream_{};
};

TEST_F(RealmFrameTest, ReadsOneLengthPrefixedFrameAndLeavesTheRest) {
  connect(concat(realm_server::length_prefixed(reply_frame()), to_bytes("after")));
  auto message = finish_and_read();
  ASSERT_TRUE(message) << message.error().text();
  const auto* reply = std::get_if<protocol::CompatibilityMessage>(&*message);
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->nonce, 9u);
  // Getting these five bytes intact shows that the frame reader consumed its prefix and body and
  // nothing more.
  auto rest = stream_.recv.read_exact(5, deadline_);
  ASSERT_TRUE(rest);
  EXPECT_EQ(as_text(*rest), "after");
}

TEST_F(RealmFrameTest, ReadFailures) {
  // A 4096-byte body is read whole: a valid frame padded to the bound fails only in decoding.
  Bytes padded = reply_frame();
  padded.resize(kRealmFrameBound, 0);
  struct Case {
    const char* what;
    Bytes reply;
    Error error;
  };
  // A zero length passes the bound check, reads an empty body and is refused only by the decoder.
  // The prefix 20, 0, 0, 0 asks for 20 bytes where one follows.
  const Case cases[] = {
      {"length 4096 read whole", realm_server::length_prefixed(padded),
       decode_error("trailing frame bytes")},
      // Refused from the length alone: no body follows, and reading one would fail otherwise.
      {"length 4097", Bytes{0x01, 0x10, 0, 0}, decode_error("frame bound")},
      {"length 0", Bytes{0, 0, 0, 0}, decode_error("truncated frame")},
      {"body shorter than its length", Bytes{20, 0, 0, 0, 'V'}, Error("QUIC: stream ended early")},
      {"1 length byte", Bytes{15}, Error("QUIC: stream ended early")},
      {"2 length bytes", Bytes{15, 0}, Error("QUIC: stream ended early")},
      {"3 length bytes", Bytes{15, 0, 0}, Error("QUIC: stream ended early")},
  };
  // The reply is fixed when the server starts, so each case needs a new server and connection.
  for (const Case& c : cases) {
    connect(c.reply);
    auto message = finish_and_read();
    ASSERT_FALSE(message) << c.what;
    EXPECT_EQ(message.error(), c.error) << c.what << ": " << message.error().debug();
  }
}

TEST_F(RealmFrameTest, WritesUpToTheBoundAndNothingBeyond) {
  connect({});
  Bytes at_bound(kRealmFrameBound, 0x5a);
  ASSERT_TRUE(write_frame_bytes(stream_.send, at_bound, deadline_));
  Bytes over(kRealmFrameBound + 1, 0x5a);
  // The refusal must leave the stream untouched: had the prefix gone out before the check,
  // received() would return four bytes too many.
  auto refused = write_frame_bytes(stream_.send, over, deadline_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), decode_error("frame bound"));
  ASSERT_TRUE(stream_.send.finish(deadline_));
  ASSERT_TRUE(stream_.recv.read_exact(0, deadline_));
  // 4096 is 0x1000, which makes the little-endian prefix 00 10 00 00.
  EXPECT_EQ(received(), concat(Bytes{0x00, 0x10, 0, 0}, at_bound));
}

TEST_F(RealmFrameTest, WritesTheEncodedMessageAfterItsLength) {
  connect({});
  protocol::RealmMessage request{protocol::CompatibilityMessage::request(0x0102030405060708)};
  ASSERT_TRUE(write_realm_frame(stream_.send, request, deadline_));
  ASSERT_TRUE(stream_.send.finish(deadline_));
  // The expected prefix comes from the test tools and not from the writer under test; the body
  // comes from the same encoder on both sides, so this checks the framing and not the encoding.
  EXPECT_EQ(received(), realm_server::length_prefixed(protocol::encode_legacy_frame(request).value()));
}

}  // namespace
}  // namespace kq::transport
