/*
 * Runs a client QUIC connection on the caller's own thread with ngtcp2. A stream operation records
 * what it wants in the members and calls wait_for; drive then alternates between writing packets,
 * testing the operation's condition, and waiting for a datagram or a library timer. While a packet
 * is read, ngtcp2 calls the static callbacks, which update the counters, buffers and codes that
 * those conditions test. The first fatal error stays in failure_, and phase_ tells whether packets
 * may still be exchanged. The stream must be opened before it is written or read, and close comes
 * before drain.
 */
#include "kq/transport/connection.h"

#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace kq::transport {
namespace {

// Per wake-up, at most this many packets are written or datagrams read, so one busy peer
// cannot hold the loop.
constexpr int kBatch = 64;
// The closing and draining periods last three probe timeouts.
constexpr int kClosingPtos = 3;

ngtcp2_path path_of(const SocketAddress& local, const SocketAddress& remote) {
  return path_between(local.get(), local.size, remote.get(), remote.size);
}

}  // namespace

Connection::Connection(Endpoint& endpoint, const SocketAddress& server, std::uint64_t send_window)
    : endpoint_(endpoint), remote_(server), send_window_(send_window) {
  // The TLS side reaches this object through a raw pointer, so the object must keep its address
  // for life; start therefore creates it on the heap.
  conn_ref_.get_conn = &Connection::conn_of;
  conn_ref_.user_data = this;
  endpoint_.connection_ = this;
}

Connection::~Connection() {
  // Only its own registration is cleared: if a second connection has since been started on the
  // endpoint, destroying the first leaves the second registered.
  if (endpoint_.connection_ == this) endpoint_.connection_ = nullptr;
}

// Looks up conn_ at the time of the call, which lets start create the TLS session before the QUIC
// connection exists. Until then the result is null.
ngtcp2_conn* Connection::conn_of(ngtcp2_crypto_conn_ref* ref) {
  return static_cast<Connection*>(ref->user_data)->conn_.get();
}

Result<std::unique_ptr<Connection>> Connection::start(Endpoint& endpoint, const SocketAddress& server,
                                                      std::string_view server_name,
                                                      TlsClientConfig tls,
                                                      const TransportConfig& config) {
  if (server.family() != endpoint.local_address().family())
    return fail("QUIC: server address family differs from the endpoint's");
  if (!usable_server_name(server_name)) return fail("TLS: server name unusable");

  std::unique_ptr<Connection> self(new Connection(endpoint, server, config.send_window));
  // The session is built from the members, not from the arguments, because it goes on using them
  // after start has returned.
  self->tls_config_ = std::move(tls);
  self->server_name_ = tls_server_name(server_name);
  self->tls_ = KQ_TRY(start_client_session(self->tls_config_, self->server_name_, &self->conn_ref_));

  ngtcp2_callbacks callbacks{};
  set_crypto_callbacks(callbacks);
  callbacks.client_initial = ngtcp2_crypto_client_initial_cb;
  callbacks.recv_retry = ngtcp2_crypto_recv_retry_cb;
  callbacks.recv_stream_data = &Connection::on_stream_data;
  callbacks.acked_stream_data_offset = &Connection::on_acked;
  callbacks.stream_reset = &Connection::on_reset;
  callbacks.stream_stop_sending = &Connection::on_stop_sending;
  // Datagrams are enabled as the configuration says, but nothing here reads them: each is
  // dropped on arrival, so the receive buffer never holds more than its bound.
  callbacks.recv_datagram = [](ngtcp2_conn*, std::uint32_t, const std::uint8_t*, std::size_t,
                               void*) { return 0; };

  ngtcp2_settings settings;
  ngtcp2_settings_default(&settings);
  settings.initial_ts = timestamp_now();
  ngtcp2_transport_params params;
  ngtcp2_transport_params_default(&params);
  apply_transport_config(config, settings, params);

  auto dcid = KQ_TRY(random_cid(18));
  auto scid = KQ_TRY(random_cid(17));
  ngtcp2_path path = path_of(endpoint.local_address(), server);
  ngtcp2_conn* raw = nullptr;
  // The last argument comes back as `user` in the stream callbacks, which cast it to Connection*.
  int rc = ngtcp2_conn_client_new(&raw, &dcid, &scid, &path, NGTCP2_PROTO_VER_V1, &callbacks,
                                  &settings, &params, nullptr, self.get());
  if (rc != 0) return fail(quic_error_text(rc));
  // conn_ takes ownership at once, so every later return frees the connection. It must also be set
  // before the first flush, since the handshake code finds the connection through conn_of.
  self->conn_.reset(raw);
  ngtcp2_conn_set_tls_native_handle(raw, self->tls_.get());
  ngtcp2_conn_set_keep_alive_timeout(
      raw, static_cast<ngtcp2_duration>(config.keep_alive_interval.count()) * NGTCP2_MILLISECONDS);

  // Two checks are needed: flush returns a socket error as its status, but records a library error
  // in failure_ and still returns ok.
  KQ_TRY(self->flush());
  if (self->failure_) return fail(*self->failure_);
  return self;
}

// ---- the loop ----

template <class Pred>
Connection::Outcome Connection::drive(Pred done, Clock::time_point until) {
  while (true) {
    if (phase_ == Phase::open && !failure_) {
      if (auto sent = flush(); !sent) fail_connection(0, sent.error());
    }
    // The condition is tested before the failure and the deadline. A read whose bytes have already
    // arrived thus succeeds even after the peer has closed, and an operation with an expired
    // deadline still gets one flush and one test.
    if (done()) return Outcome::done;
    if (failure_) return Outcome::failed;
    auto now = Clock::now();
    if (now >= until) return Outcome::timed_out;
    auto expiry = from_timestamp(ngtcp2_conn_get_expiry(conn_.get()));
    if (endpoint_.wait_readable(std::min(until, expiry))) receive_datagrams();
    // Receiving may just have failed the connection, and then its timers are no longer served.
    // Whatever a timer makes due, such as a retransmission, is written by the flush of the next
    // round.
    if (!failure_ && Clock::now() >= expiry) handle_expiry();
  }
}

template <class Pred>
Status Connection::wait_for(Pred done, Deadline deadline) {
  switch (drive(done, deadline)) {
    case Outcome::done:
      return ok();
    case Outcome::failed:
      return fail(*failure_);
    case Outcome::timed_out:
      break;
  }
  return fail(std::string(kDeadlineExpired));
}

// Each turn offers the library at most one slice of one chunk and sends the packet it builds. One
// timestamp serves the whole batch and the pacing update after it.
Status Connection::flush() {
  std::array<std::uint8_t, kPacketRoom> packet;
  bool data_blocked = false;
  auto ts = timestamp_now();
  for (int i = 0; i < kBatch; ++i) {
    ngtcp2_vec vec{};
    std::size_t vec_count = 0;
    std::int64_t stream = -1;
    std::uint32_t flags = NGTCP2_WRITE_STREAM_FLAG_NONE;
    // With `stream` left at -1 the library writes only what it has of its own, such as handshake
    // data, acknowledgements and window updates.
    if (stream_ >= 0 && !data_blocked) {
      std::uint64_t in_flight = sent_ - acked_;
      if (sent_ < send_total_ && in_flight < send_window_) {
        // The chunk that holds offset sent_.
        std::uint64_t offset = chunks_offset_;
        // Example: with chunks_offset_ 1000, chunks of 500 and 800 bytes and sent_ 1600, the first
        // chunk ends at 1500 and is passed over; the second gives skip 100 and up to 700 bytes,
        // less if the send window has less room. `skip` cannot wrap, because only acknowledged
        // chunks are dropped and so chunks_offset_ never passes sent_.
        for (auto& chunk : send_chunks_) {
          if (sent_ < offset + chunk.size()) {
            std::uint64_t skip = sent_ - offset;
            vec.base = chunk.data() + skip;
            vec.len = std::min<std::uint64_t>(chunk.size() - skip, send_window_ - in_flight);
            vec_count = 1;
            break;
          }
          offset += chunk.size();
        }
        stream = stream_;
      }
      // The end mark goes only with the slice that reaches the end of the data: with send_total_
      // 2300 and sent_ 2000, a slice of 300 carries it and one of 200 does not. With no bytes left
      // it goes out alone.
      if (fin_wanted_ && !fin_sent_ && sent_ + vec.len == send_total_) {
        flags |= NGTCP2_WRITE_STREAM_FLAG_FIN;
        stream = stream_;
      }
    }
    ngtcp2_ssize taken = -1;
    ngtcp2_ssize n =
        write_stream_packet(conn_.get(), packet, stream, &vec, vec_count, flags, taken, ts);
    // The stream cannot take data now, but other frames may still be due, so the remaining turns
    // go on without it.
    if (stream_blocked(n)) {
      data_blocked = true;
      continue;
    }
    if (n < 0) {
      fail_connection(static_cast<int>(n), Error(quic_error_text(static_cast<int>(n))));
      break;
    }
    // `taken` can be less than was offered, and it is 0 for an end mark sent alone, so zero counts
    // as accepted. The end counts as sent only if all the offered bytes went too; otherwise a
    // later turn offers the rest with the mark again.
    if (taken >= 0 && stream == stream_) {
      sent_ += static_cast<std::uint64_t>(taken);
      if ((flags & NGTCP2_WRITE_STREAM_FLAG_FIN) && sent_ == send_total_) fin_sent_ = true;
    }
    // Nothing more can go out now, for want of data or because congestion control holds it back.
    if (n == 0) break;
    KQ_TRY(endpoint_.send(ByteView(packet.data(), static_cast<std::size_t>(n)), remote_));
  }
  update_pacing(conn_.get(), ts);
  return ok();
}

void Connection::receive_datagrams() {
  std::array<std::uint8_t, 65536> datagram;
  bool answered = false;
  for (int i = 0; i < kBatch; ++i) {
    SocketAddress from;
    auto got = endpoint_.receive(datagram, from);
    if (!got) {
      if (phase_ == Phase::open) fail_connection(0, got.error());
      return;
    }
    if (*got == 0) return;
    if (!same_address(from, remote_)) continue;  // only the server is heard
    if (phase_ == Phase::closing) {
      // A peer that has not seen our close yet gets it again, once per batch.
      if (!answered && !close_packet_.empty()) (void)endpoint_.send(close_packet_, remote_);
      answered = true;
      continue;
    }
    // While draining or after a failure, datagrams are still read, to empty the socket, but are
    // dropped unprocessed.
    if (phase_ != Phase::open || failure_) continue;
    ngtcp2_path path = path_of(endpoint_.local_address(), from);
    ngtcp2_pkt_info pi{};
    int rc = ngtcp2_conn_read_pkt(conn_.get(), &path, &pi, datagram.data(), *got, timestamp_now());
    if (rc == 0) continue;
    // The peer has closed. failure_ is set here and not through fail_connection, because a
    // draining endpoint must not answer with a close of its own.
    if (rc == NGTCP2_ERR_DRAINING) {
      ngtcp2_connection_close_error received;
      ngtcp2_conn_get_connection_close_error(conn_.get(), &received);
      failure_ = Error("QUIC: connection closed by peer (code " +
                       std::to_string(received.error_code) + ")");
      enter_closing_period(Phase::draining);
      return;
    }
    // The TLS library's own error text is preferred; without one the alert's name is used, and a
    // fixed text if the alert has no name.
    if (rc == NGTCP2_ERR_CRYPTO) {
      int tls = ngtcp2_conn_get_tls_error(conn_.get());
      const char* alert = gnutls_alert_get_strname(
          static_cast<gnutls_alert_description_t>(ngtcp2_conn_get_tls_alert(conn_.get())));
      fail_connection(rc, Error(tls != 0 ? tls_error_text(tls)
                                         : std::string("TLS: ") + (alert ? alert : "handshake failed")));
      return;
    }
    fail_connection(rc, Error(quic_error_text(rc)));
    return;
  }
}

void Connection::handle_expiry() {
  int rc = ngtcp2_conn_handle_expiry(conn_.get(), timestamp_now());
  if (rc == 0) return;
  if (rc == NGTCP2_ERR_IDLE_CLOSE) {
    failure_ = Error("QUIC: idle timeout");
    phase_ = Phase::gone;  // an idle connection goes away silently
    return;
  }
  fail_connection(rc, Error(quic_error_text(rc)));
}

// A fatal error: remembered, and when the library can still say so, told to the peer with a
// transport close, after which the connection is in its closing period.
void Connection::fail_connection(int liberr, Error error) {
  // The first error is kept as the cause, and later operations that have to wait report it again.
  // Once the phase has left open, no second close is built.
  if (!failure_) failure_ = std::move(error);
  if (phase_ != Phase::open) return;
  ngtcp2_connection_close_error reason;
  ngtcp2_connection_close_error_default(&reason);
  // A TLS failure is reported to the peer by its alert, other library errors by their transport
  // code. A `liberr` of 0, used for socket errors, leaves the default reason.
  if (liberr == NGTCP2_ERR_CRYPTO)
    ngtcp2_connection_close_error_set_transport_error_tls_alert(
        &reason, ngtcp2_conn_get_tls_alert(conn_.get()), nullptr, 0);
  else if (liberr != 0)
    ngtcp2_connection_close_error_set_transport_error_liberr(&reason, liberr, nullptr, 0);
  send_close(reason);
}

// The packet is kept so that receive_datagrams can repeat it, which is why a failed send is
// ignored here. If the library cannot build one, there is no closing period to serve and the phase
// goes straight to gone.
void Connection::send_close(const ngtcp2_connection_close_error& error) {
  close_packet_ = connection_close_packet(conn_.get(), error);
  if (close_packet_.empty()) {
    phase_ = Phase::gone;
    return;
  }
  (void)endpoint_.send(close_packet_, remote_);
  enter_closing_period(Phase::closing);
}

void Connection::enter_closing_period(Phase phase) {
  phase_ = phase;
  // The end is fixed on entry: with a probe timeout of 40 ms, drained() turns true 120 ms later.
  closing_until_ = Clock::now() + std::chrono::nanoseconds(kClosingPtos * ngtcp2_conn_get_pto(conn_.get()));
}

// ---- the stream ----

Status Connection::check_stream(StreamId stream) const {
  // Before a stream is open stream_ is -1, so without the sign test an id of -1 would match it.
  if (stream < 0 || stream != stream_) return fail("QUIC: unknown stream");
  return ok();
}

Result<StreamId> Connection::open_bidi_stream(Deadline deadline) {
  if (stream_ >= 0) return fail("QUIC: the connection's stream is already open");
  // The peer's stream limit arrives during the handshake and is zero before that, so this wait
  // also covers a handshake still under way.
  KQ_TRY(wait_for([&] { return ngtcp2_conn_get_streams_bidi_left(conn_.get()) > 0; }, deadline));
  StreamId id = -1;
  int rc = ngtcp2_conn_open_bidi_stream(conn_.get(), &id, nullptr);
  if (rc != 0) return fail(quic_error_text(rc));
  stream_ = id;
  return id;
}

// Returns once the library has taken all the bytes into packets, not once the peer has
// acknowledged them. After a timeout the bytes stay queued and later operations go on sending
// them, so a repeated call would send them twice.
Status Connection::write_all(StreamId stream, ByteView bytes, Deadline deadline) {
  KQ_TRY(check_stream(stream));
  if (fin_wanted_) return fail("QUIC: stream already finished");
  if (!bytes.empty()) {
    // The library refers to sent data by address until it is acknowledged, so the bytes are copied
    // into a chunk of their own; a deque leaves existing elements in place when it grows at the
    // back.
    send_chunks_.emplace_back(bytes.begin(), bytes.end());
    send_total_ += bytes.size();
  }
  KQ_TRY(wait_for([&] { return sent_ == send_total_ || stop_sending_.has_value(); }, deadline));
  if (stop_sending_) return fail("QUIC: peer stopped the stream (code " + std::to_string(*stop_sending_) + ")");
  return ok();
}

// The request outlives a timeout: fin_wanted_ stays set, write_all refuses more data, and a
// further call just waits again or returns at once if the end has been sent.
Status Connection::finish(StreamId stream, Deadline deadline) {
  KQ_TRY(check_stream(stream));
  fin_wanted_ = true;
  KQ_TRY(wait_for([&] { return fin_sent_ || stop_sending_.has_value(); }, deadline));
  if (stop_sending_) return fail("QUIC: peer stopped the stream (code " + std::to_string(*stop_sending_) + ")");
  return ok();
}

// Bytes already received win over an end or a reset: with 10 buffered, a read of 4 succeeds and
// leaves 6. A failed read removes nothing from the buffer.
Result<Bytes> Connection::read_exact(StreamId stream, std::size_t size, Deadline deadline) {
  KQ_TRY(check_stream(stream));
  KQ_TRY(wait_for([&] { return received_.size() >= size || received_fin_ || reset_.has_value(); },
                  deadline));
  if (received_.size() < size) {
    if (reset_) return fail("QUIC: peer reset the stream (code " + std::to_string(*reset_) + ")");
    return fail("QUIC: stream ended early");
  }
  Bytes out(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(size));
  received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(size));
  // What the caller took may be sent again by the peer: the windows move on by that much.
  if (phase_ == Phase::open && !failure_) {
    ngtcp2_conn_extend_max_stream_offset(conn_.get(), stream_, size);
    ngtcp2_conn_extend_max_offset(conn_.get(), size);
  }
  return out;
}

// ngtcp2 delivers stream data in order and without gaps, so the offset can be ignored and the
// bytes appended. They are copied because `data` is valid only during the call.
int Connection::on_stream_data(ngtcp2_conn*, std::uint32_t flags, std::int64_t stream,
                               std::uint64_t, const std::uint8_t* data, std::size_t size,
                               void* user, void*) {
  auto* self = static_cast<Connection*>(user);
  // Streams the peer opens carry nothing for us; their data is dropped.
  if (stream != self->stream_) return 0;
  self->received_.insert(self->received_.end(), data, data + size);
  if (flags & NGTCP2_STREAM_DATA_FLAG_FIN) self->received_fin_ = true;
  return 0;
}

// Example: with chunks of 500 and 800 bytes from offset 0, acked_ 900 frees the first and sets
// chunks_offset_ to 500; the second ends at 1300 and stays whole. Raising acked_ also reopens the
// send window in flush.
int Connection::on_acked(ngtcp2_conn*, std::int64_t stream, std::uint64_t, std::uint64_t size,
                         void* user, void*) {
  auto* self = static_cast<Connection*>(user);
  if (stream != self->stream_) return 0;
  // Acknowledgements arrive in stream order; chunks wholly acknowledged are let go.
  self->acked_ += size;
  while (!self->send_chunks_.empty() &&
         self->chunks_offset_ + self->send_chunks_.front().size() <= self->acked_) {
    self->chunks_offset_ += self->send_chunks_.front().size();
    self->send_chunks_.pop_front();
  }
  return 0;
}

int Connection::on_reset(ngtcp2_conn*, std::int64_t stream, std::uint64_t, std::uint64_t code,
                         void* user, void*) {
  auto* self = static_cast<Connection*>(user);
  if (stream == self->stream_) self->reset_ = code;
  return 0;
}

int Connection::on_stop_sending(ngtcp2_conn*, std::int64_t stream, std::uint64_t code, void* user,
                                void*) {
  auto* self = static_cast<Connection*>(user);
  if (stream == self->stream_) self->stop_sending_ = code;
  return 0;
}

// ---- handshake and close ----

Status Connection::await_handshake(Clock::time_point bound, Deadline deadline) {
  // Of the two limits the earlier ends the wait, and the error tells which it was: with `bound` 5
  // s away and `deadline` 30 s away, a stalled handshake gives "QUIC handshake bound"; if the
  // deadline has come as well, its own error is returned.
  auto done = [&] { return ngtcp2_conn_get_handshake_completed(conn_.get()) != 0; };
  auto status = wait_for(done, std::min(bound, deadline));
  if (!status && deadline_expired(status.error()) && Clock::now() < deadline)
    return fail("QUIC handshake bound");
  return status;
}

void Connection::close(std::uint64_t app_error_code, std::string_view reason) {
  if (phase_ != Phase::open) return;
  ngtcp2_connection_close_error error;
  ngtcp2_connection_close_error_default(&error);
  ngtcp2_connection_close_error_set_application_error(
      &error, app_error_code, reinterpret_cast<const std::uint8_t*>(reason.data()), reason.size());
  send_close(error);
}

bool Connection::drained() const {
  // The phase must be looked at first: closing_until_ is set only on entering the closing or
  // draining period and otherwise holds the clock's epoch, which would read as long past.
  if (phase_ == Phase::gone) return true;
  if (phase_ == Phase::open) return false;
  return Clock::now() >= closing_until_;
}

Status Connection::drain(Deadline deadline) {
  while (!drained()) {
    if (phase_ == Phase::open) {
      // Still open: drive it (a connection that is never closed never drains).
      auto outcome = drive([&] { return phase_ != Phase::open; }, deadline);
      if (outcome == Outcome::timed_out) return fail(std::string(kDeadlineExpired));
      if (phase_ == Phase::open) phase_ = Phase::gone;
      continue;
    }
    if (Clock::now() >= deadline) return fail(std::string(kDeadlineExpired));
    // From here on only datagrams and the clock matter; while closing, receive_datagrams answers
    // the server with the stored close packet. The wait also ends at closing_until_, so a silent
    // peer does not hold the loop until the deadline.
    if (endpoint_.wait_readable(std::min(deadline, closing_until_))) receive_datagrams();
  }
  return ok();
}

}  // namespace kq::transport
