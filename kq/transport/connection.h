// A client QUIC connection over an Endpoint, with the one bidirectional stream a realm
// conversation uses. Every operation drives the connection itself (sending, receiving, timers)
// until it is done, fails, or the caller's deadline comes; nothing runs in the background.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/transport/clock.h"
#include "kq/transport/endpoint.h"
#include "kq/transport/quic_support.h"
#include "kq/transport/socket_address.h"
#include "kq/transport/tls_client.h"
#include "kq/transport/transport_config.h"

namespace kq::transport {

using StreamId = std::int64_t;

// The text of the error an operation returns when the caller's deadline came first.
inline constexpr std::string_view kDeadlineExpired = "transport deadline expired";
inline bool deadline_expired(const Error& error) { return error.text() == kDeadlineExpired; }

class Connection {
 public:
  // Starts a connection to `server` under `server_name` and sends its first flight; does not
  // wait for the handshake. Fails for an address of another family than the endpoint's and for
  // a server name that TLS cannot use. The connection keeps the TLS credentials.
  static Result<std::unique_ptr<Connection>> start(Endpoint& endpoint, const SocketAddress& server,
                                                   std::string_view server_name,
                                                   TlsClientConfig tls,
                                                   const TransportConfig& config);

  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  // Releases everything at once; sends nothing.
  ~Connection();

  // Waits for the handshake to complete, at most until `bound` ("QUIC handshake bound") and
  // never past `deadline`.
  Status await_handshake(Clock::time_point bound, Deadline deadline);

  // Opens the connection's one bidirectional stream.
  Result<StreamId> open_bidi_stream(Deadline deadline);
  // Hands all of `bytes` to the stream and sends them; the stream stays open.
  Status write_all(StreamId stream, ByteView bytes, Deadline deadline);
  // Ends the sending side of the stream.
  Status finish(StreamId stream, Deadline deadline);
  // Exactly `size` bytes from the stream; the stream ending first fails.
  Result<Bytes> read_exact(StreamId stream, std::size_t size, Deadline deadline);

  // Closes the connection with an application error code and reason and starts its closing
  // period. Does nothing on a connection that is already closing or gone.
  void close(std::uint64_t app_error_code, std::string_view reason);

  // True once the connection has finished closing (or never needs to).
  bool drained() const;
  // Serves the closing period until it ends; fails when `deadline` comes first.
  Status drain(Deadline deadline);

 private:
  enum class Phase { open, closing, draining, gone };
  enum class Outcome { done, failed, timed_out };

  Connection(Endpoint& endpoint, const SocketAddress& server, std::uint64_t send_window);

  template <class Pred>
  Outcome drive(Pred done, Clock::time_point until);
  template <class Pred>
  Status wait_for(Pred done, Deadline deadline);

  Status flush();
  void receive_datagrams();
  void handle_expiry();
  void fail_connection(int liberr, Error error);
  void send_close(const ngtcp2_connection_close_error& error);
  void enter_closing_period(Phase phase);
  Status check_stream(StreamId stream) const;

  static ngtcp2_conn* conn_of(ngtcp2_crypto_conn_ref* ref);
  static int on_stream_data(ngtcp2_conn*, std::uint32_t flags, std::int64_t stream,
                            std::uint64_t offset, const std::uint8_t* data, std::size_t size,
                            void* self, void*);
  static int on_acked(ngtcp2_conn*, std::int64_t stream, std::uint64_t offset, std::uint64_t size,
                      void* self, void*);
  static int on_reset(ngtcp2_conn*, std::int64_t stream, std::uint64_t final_size,
                      std::uint64_t code, void* self, void*);
  static int on_stop_sending(ngtcp2_conn*, std::int64_t stream, std::uint64_t code, void* self,
                             void*);

  Endpoint& endpoint_;
  SocketAddress remote_;
  std::uint64_t send_window_;
  ngtcp2_crypto_conn_ref conn_ref_{};
  // Deleted in reverse order: the QUIC connection, then its TLS session, then the credentials.
  TlsClientConfig tls_config_;
  std::string server_name_;  // the TLS session verifies against this text
  TlsSession tls_;
  QuicConn conn_;
  Phase phase_ = Phase::open;
  std::optional<Error> failure_;
  Clock::time_point closing_until_{};
  Bytes close_packet_;

  // The one stream. Sent bytes stay in their chunks until the peer acknowledges them.
  StreamId stream_ = -1;
  std::deque<Bytes> send_chunks_;
  std::uint64_t chunks_offset_ = 0;  // stream offset of the first kept chunk
  std::uint64_t send_total_ = 0;     // bytes handed to the stream
  std::uint64_t sent_ = 0;           // bytes the QUIC library has taken into packets
  std::uint64_t acked_ = 0;
  bool fin_wanted_ = false;
  bool fin_sent_ = false;
  std::optional<std::uint64_t> stop_sending_;
  Bytes received_;
  bool received_fin_ = false;
  std::optional<std::uint64_t> reset_;
};

// The two halves of the connection's stream, as the frame functions take them.
struct SendStream {
  Connection* connection;
  StreamId id;
  Status write_all(ByteView bytes, Deadline deadline) const {
    return connection->write_all(id, bytes, deadline);
  }
  Status finish(Deadline deadline) const { return connection->finish(id, deadline); }
};

struct RecvStream {
  Connection* connection;
  StreamId id;
  Result<Bytes> read_exact(std::size_t size, Deadline deadline) const {
    return connection->read_exact(id, size, deadline);
  }
};

struct BidiStream {
  SendStream send;
  RecvStream recv;
};

inline Result<BidiStream> open_bidi(Connection& connection, Deadline deadline) {
  StreamId id = KQ_TRY(connection.open_bidi_stream(deadline));
  return BidiStream{{&connection, id}, {&connection, id}};
}

}  // namespace kq::transport
