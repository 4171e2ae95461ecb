/*
 * Runs a small QUIC server on one UDP socket, with ngtcp2 for the protocol and GnuTLS for the
 * handshake. A single thread polls the socket, hands each datagram to the connection with the
 * sender's address, and serves timers and delayed replies. Stream data reaches the responder
 * through an ngtcp2 callback, and the reply leaves later through flush. Connections belong to that
 * thread alone; what they showed is copied into a list under a mutex, which other threads read.
 * The destructor sets a flag, wakes the poll and joins the thread.
 */
#include "tools/realm-server/realm_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <list>

#include "kq/base/error_text.h"
#include "kq/platform/unique_fd.h"
#include "kq/transport/clock.h"
#include "kq/transport/quic_support.h"
#include "kq/transport/socket_address.h"

namespace kq::realm_server {

using transport::Clock;
using transport::SocketAddress;
using transport::same_address;

namespace {

// The most request bytes kept for one connection. With 65000 bytes held, a further 600 would make
// 65600, so the connection fails instead of growing the record.
constexpr std::size_t kRequestBound = 65536;

}  // namespace

// The TLS session and the ngtcp2 connection hold pointers to this object, so it must not move
// while they live; the std::list that owns it guarantees that. Members are destroyed in reverse
// order, so conn goes before the tls session and the conn_ref it works with.
struct ServerConnection {
  enum class Phase { open, closing, draining };

  RealmServer::Impl* server = nullptr;
  SocketAddress remote;
  ngtcp2_crypto_conn_ref conn_ref{};
  transport::TlsSession tls;
  transport::QuicConn conn;
  // An open connection reads and writes. A closing one only repeats its close packet, and a
  // draining one sends nothing. Both of these are erased once closing_until has passed.
  Phase phase = Phase::open;
  Clock::time_point closing_until{};
  Bytes close_packet;

  // Stays -1 until the first stream data arrives, then names the one stream that is read and
  // answered.
  std::int64_t stream = -1;
  // ngtcp2 refers to stream data until it is acknowledged, so these bytes must stay unchanged in
  // place after they have been written.
  std::optional<Bytes> reply;
  std::uint64_t reply_sent = 0;
  bool reply_finished = false;
  std::optional<Clock::time_point> reply_at;
  // An index and not a pointer, because the vector of records may reallocate when another client
  // connects.
  std::size_t observed_index = 0;
};

// After start, the server thread alone touches connections. Other threads use only stopping, wake
// and the records guarded by mutex.
struct RealmServer::Impl {
  ServerOptions options;
  platform::UniqueFd socket;
  platform::UniqueFd wake;
  SocketAddress local;
  transport::TlsCredentials credentials;
  std::list<ServerConnection> connections;
  std::atomic<bool> stopping{false};

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<Observed> observed;

  // Runs the change with the mutex held, so the change must not call update or observed itself.
  // The lock is released before the notification, so a woken waiter can take it at once.
  template <class F>
  void update(std::size_t index, F change) {
    {
      std::lock_guard lock(mutex);
      change(observed[index]);
    }
    changed.notify_all();
  }

  void run();
  void receive();
  void accept(const SocketAddress& from, const std::uint8_t* data, std::size_t size);
  void read_packet(ServerConnection& c, const SocketAddress& from, const std::uint8_t* data,
                   std::size_t size);
  void flush(ServerConnection& c);
  void close_with(ServerConnection& c, int liberr);
  void enter_period(ServerConnection& c, ServerConnection::Phase phase);
  // The result is ignored on purpose: a datagram that could not be sent counts as lost on the
  // network, and QUIC recovers from that.
  void send(const SocketAddress& to, ByteView datagram) {
    (void)::sendto(socket.get(), datagram.data(), datagram.size(), 0, to.get(), to.size);
  }

  static ngtcp2_conn* conn_of(ngtcp2_crypto_conn_ref* ref) {
    return static_cast<ServerConnection*>(ref->user_data)->conn.get();
  }
  static int on_handshake_completed(ngtcp2_conn* conn, void* user);
  static int on_stream_data(ngtcp2_conn*, std::uint32_t flags, std::int64_t stream, std::uint64_t,
                            const std::uint8_t* data, std::size_t size, void* user, void*);
};

int RealmServer::Impl::on_handshake_completed(ngtcp2_conn* conn, void* user) {
  auto& c = *static_cast<ServerConnection*>(user);
  const ngtcp2_transport_params* params = ngtcp2_conn_get_remote_transport_params(conn);
  gnutls_datum_t alpn{};
  bool negotiated = gnutls_alpn_get_selected_protocol(c.tls.get(), &alpn) == 0;
  std::array<char, 256> name{};
  std::size_t name_size = name.size();
  unsigned name_type = 0;
  // A client that sent no name, or one too long for the buffer, is recorded with an empty name.
  if (gnutls_server_name_get(c.tls.get(), name.data(), &name_size, &name_type, 0) != 0 ||
      name_type != GNUTLS_NAME_DNS)
    name_size = 0;
  c.server->update(c.observed_index, [&](Observed& o) {
    o.handshake_completed = true;
    o.alpn_negotiated = negotiated;
    o.server_name.assign(name.data(), name_size);
    if (!params) return;
    o.client_max_streams_bidi = params->initial_max_streams_bidi;
    o.client_max_streams_uni = params->initial_max_streams_uni;
    o.client_max_stream_data = params->initial_max_stream_data_bidi_remote;
    o.client_max_data = params->initial_max_data;
    // ngtcp2 counts durations in nanoseconds, so a timeout of 30000000000 is recorded as 30000
    // milliseconds.
    o.client_idle_timeout_ms = params->max_idle_timeout / NGTCP2_MILLISECONDS;
    o.client_max_datagram_frame = params->max_datagram_frame_size;
  });
  return 0;
}

int RealmServer::Impl::on_stream_data(ngtcp2_conn* conn, std::uint32_t flags, std::int64_t stream,
                                      std::uint64_t, const std::uint8_t* data, std::size_t size,
                                      void* user, void*) {
  auto& c = *static_cast<ServerConnection*>(user);
  // The first stream to deliver data becomes the request stream. Data on others is dropped and
  // earns no new flow control credit.
  if (c.stream < 0) c.stream = stream;
  if (stream != c.stream) return 0;
  Impl& self = *c.server;
  bool too_long = false;
  self.update(c.observed_index, [&](Observed& o) {
    too_long = o.request.size() + size > kRequestBound;
    if (!too_long) o.request.insert(o.request.end(), data, data + size);
  });
  // This makes ngtcp2_conn_read_pkt fail, and read_packet then closes the connection.
  if (too_long) return NGTCP2_ERR_CALLBACK_FAILURE;
  // Received bytes must be credited to both the stream and the connection. Without this a client
  // would stall after the initial 16384 bytes on its stream.
  ngtcp2_conn_extend_max_stream_offset(conn, stream, size);
  ngtcp2_conn_extend_max_offset(conn, size);
  if (flags & NGTCP2_STREAM_DATA_FLAG_FIN) {
    Bytes request;
    // The request is copied out so that the responder runs without the mutex. It still runs on the
    // server thread, so a slow responder holds up every connection.
    self.update(c.observed_index, [&](Observed& o) {
      o.request_ended = true;
      request = o.request;
    });
    c.reply = self.options.respond ? self.options.respond(request) : std::nullopt;
    // Set only when there is an answer. Without one, flush never finds a reply due and the client
    // hears nothing on its stream.
    if (c.reply) c.reply_at = Clock::now() + self.options.reply_delay;
  }
  return 0;
}

// Everything that can fail by an error result comes before the thread starts, so a failed start
// only has to release the Impl.
Result<std::unique_ptr<RealmServer>> RealmServer::start(ServerOptions options) {
  transport::ensure_tls_provider();
  auto impl = std::make_unique<Impl>();
  impl->options = std::move(options);

  gnutls_certificate_credentials_t credentials = nullptr;
  int rc = gnutls_certificate_allocate_credentials(&credentials);
  if (rc < 0) return fail(transport::tls_error_text(rc));
  impl->credentials.reset(credentials);
  rc = gnutls_certificate_set_x509_key_file(credentials, impl->options.chain_pem.c_str(),
                                            impl->options.key_pem.c_str(), GNUTLS_X509_FMT_PEM);
  if (rc < 0) return fail(transport::tls_error_text(rc));

  impl->socket.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!impl->socket) return fail("server socket: " + io_error_text(errno));
  auto* v4 = reinterpret_cast<sockaddr_in*>(&impl->local.storage);
  v4->sin_family = AF_INET;
  v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  v4->sin_port = htons(impl->options.port);
  impl->local.size = sizeof(sockaddr_in);
  if (::bind(impl->socket.get(), impl->local.get(), impl->local.size) != 0)
    return fail("server bind: " + io_error_text(errno));
  // The size is reset to the whole storage because getsockname takes it as the room available. The
  // call overwrites the requested port with the bound one, which v4 then reads from the same
  // storage.
  impl->local.size = sizeof impl->local.storage;
  ::getsockname(impl->socket.get(), impl->local.get(), &impl->local.size);
  impl->wake.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!impl->wake) return fail("server eventfd: " + io_error_text(errno));

  std::unique_ptr<RealmServer> server(new RealmServer());
  server->port_ = ntohs(v4->sin_port);
  server->impl_ = std::move(impl);
  // The thread gets the Impl, whose address stays fixed on the heap. It starts last because it
  // uses the socket, the credentials and the eventfd without further checks.
  server->thread_ = std::thread([raw = server->impl_.get()] { raw->run(); });
  return server;
}

RealmServer::~RealmServer() {
  if (impl_) {
    // The flag is set before the write, so the loop is sure to see it once the eventfd wakes it.
    // The join must finish before impl_ is destroyed.
    impl_->stopping = true;
    std::uint64_t one = 1;
    (void)::write(impl_->wake.get(), &one, sizeof one);
  }
  if (thread_.joinable()) thread_.join();
}

std::vector<Observed> RealmServer::observed() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->observed;
}

// Only a close received from the client counts; an idle timeout or a close by the server does not.
// A connection already closed is returned at once, and a timeout returns nothing.
std::optional<Observed> RealmServer::wait_closed(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  std::optional<Observed> found;
  impl_->changed.wait_for(lock, timeout, [&] {
    for (const auto& o : impl_->observed)
      if (o.closed) {
        found = o;
        return true;
      }
    return false;
  });
  return found;
}

void RealmServer::Impl::run() {
  while (!stopping) {
    auto now = Clock::now();
    auto wake_at = now + std::chrono::milliseconds(200);
    for (auto& c : connections) {
      if (c.phase != ServerConnection::Phase::open) {
        wake_at = std::min(wake_at, c.closing_until);
        continue;
      }
      wake_at = std::min(wake_at, transport::from_timestamp(ngtcp2_conn_get_expiry(c.conn.get())));
      if (c.reply_at) wake_at = std::min(wake_at, *c.reply_at);
    }
    // To the nanosecond: a pacing timer rounded up to a millisecond would hold replies back.
    const timespec timeout = transport::poll_timeout(wake_at);
    std::array<pollfd, 2> fds{{{socket.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}}};
    ::ppoll(fds.data(), fds.size(), &timeout, nullptr);
    if (stopping) break;
    if (fds[0].revents & POLLIN) receive();

    now = Clock::now();
    for (auto it = connections.begin(); it != connections.end();) {
      auto& c = *it;
      if (c.phase != ServerConnection::Phase::open) {
        if (now >= c.closing_until) {
          it = connections.erase(it);
          continue;
        }
        ++it;
        continue;
      }
      if (now >= transport::from_timestamp(ngtcp2_conn_get_expiry(c.conn.get()))) {
        int rc = ngtcp2_conn_handle_expiry(c.conn.get(), transport::timestamp_now());
        // An idle connection ends silently: it is erased without a close packet, and its record
        // keeps closed as false.
        if (rc == NGTCP2_ERR_IDLE_CLOSE) {
          it = connections.erase(it);
          continue;
        }
        if (rc != 0) close_with(c, rc);
      }
      // The phase is tested again because close_with may just have changed it. Flushing on every
      // turn is what sends a delayed reply when no datagram arrives to prompt it.
      if (c.phase == ServerConnection::Phase::open) flush(c);
      ++it;
    }
  }
}

void RealmServer::Impl::receive() {
  std::array<std::uint8_t, 65536> datagram;
  // The bound lets timers and replies of all connections have their turn even while datagrams keep
  // arriving.
  for (int i = 0; i < 256; ++i) {
    SocketAddress from;
    from.size = sizeof from.storage;
    ssize_t n = ::recvfrom(socket.get(), datagram.data(), datagram.size(), 0, from.get(), &from.size);
    if (n < 0) return;
    auto size = static_cast<std::size_t>(n);
    // Clients are told apart by their address: each test client has its own port.
    ServerConnection* found = nullptr;
    for (auto& c : connections)
      if (same_address(c.remote, from)) found = &c;
    if (!found) {
      accept(from, datagram.data(), size);
      continue;
    }
    if (found->phase == ServerConnection::Phase::closing) {
      send(found->remote, found->close_packet);
      continue;
    }
    if (found->phase == ServerConnection::Phase::open) read_packet(*found, from, datagram.data(), size);
  }
}

void RealmServer::Impl::accept(const SocketAddress& from, const std::uint8_t* data, std::size_t size) {
  ngtcp2_pkt_hd header;
  // A datagram that cannot begin a connection is ignored and leaves no record.
  if (ngtcp2_accept(&header, data, size) != 0) return;

  // The element is added first because the callbacks and the TLS session need its final address.
  // It stays last in the list during setup, so drop can simply pop it. The record in observed
  // remains even then.
  auto& c = connections.emplace_back();
  c.server = this;
  c.remote = from;
  c.conn_ref.get_conn = &Impl::conn_of;
  c.conn_ref.user_data = &c;
  {
    std::lock_guard lock(mutex);
    c.observed_index = observed.size();
    observed.emplace_back();
  }
  auto drop = [&] { connections.pop_back(); };

  ngtcp2_callbacks callbacks{};
  transport::set_crypto_callbacks(callbacks);
  callbacks.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
  callbacks.recv_stream_data = &Impl::on_stream_data;
  callbacks.handshake_completed = &Impl::on_handshake_completed;

  ngtcp2_settings settings;
  ngtcp2_settings_default(&settings);
  settings.initial_ts = transport::timestamp_now();
  ngtcp2_transport_params params;
  ngtcp2_transport_params_default(&params);
  params.initial_max_streams_bidi = 4;
  params.initial_max_stream_data_bidi_remote = 16384;
  params.initial_max_data = 65536;
  params.max_idle_timeout = 10 * NGTCP2_SECONDS;
  // The client compares this with the destination ID of its first packet and fails the handshake
  // if they differ.
  params.original_dcid = header.dcid;
  params.max_ack_delay =
      static_cast<ngtcp2_duration>(options.max_ack_delay.count()) * NGTCP2_MILLISECONDS;

  auto scid = transport::random_cid(18);
  if (!scid) return drop();
  ngtcp2_path path = transport::path_between(local.get(), local.size, from.get(), from.size);
  ngtcp2_conn* raw = nullptr;
  if (ngtcp2_conn_server_new(&raw, &header.scid, &*scid, &path, header.version, &callbacks,
                             &settings, &params, nullptr, &c) != 0)
    return drop();
  c.conn.reset(raw);
  // Each side needs the other: the session reaches the connection through conn_ref, and the
  // connection gets the session handle below. Both links must stand before the first packet is
  // read, since reading it drives the handshake.
  auto session = transport::new_quic_tls_session(GNUTLS_SERVER, credentials.get(), &c.conn_ref);
  if (!session) return drop();
  c.tls = std::move(*session);
  ngtcp2_conn_set_tls_native_handle(raw, c.tls.get());
  read_packet(c, from, data, size);
}

void RealmServer::Impl::read_packet(ServerConnection& c, const SocketAddress& from,
                                    const std::uint8_t* data, std::size_t size) {
  ngtcp2_path path = transport::path_between(local.get(), local.size, from.get(), from.size);
  ngtcp2_pkt_info pi{};
  int rc = ngtcp2_conn_read_pkt(c.conn.get(), &path, &pi, data, size, transport::timestamp_now());
  if (rc == 0) {
    flush(c);
    return;
  }
  // The client has sent its close. Its reason is recorded before the connection goes quiet, and
  // this is the change wait_closed waits for.
  if (rc == NGTCP2_ERR_DRAINING) {
    ngtcp2_connection_close_error error;
    ngtcp2_conn_get_connection_close_error(c.conn.get(), &error);
    update(c.observed_index, [&](Observed& o) {
      o.closed = true;
      o.application_close = error.type == NGTCP2_CONNECTION_CLOSE_ERROR_CODE_TYPE_APPLICATION;
      o.close_code = error.error_code;
      o.close_reason.assign(reinterpret_cast<const char*>(error.reason), error.reasonlen);
    });
    enter_period(c, ServerConnection::Phase::draining);
    return;
  }
  close_with(c, rc);
}

// Writes packets until ngtcp2 has no more to send, the bound of 64 rounds is reached or an error
// closes the connection. Acknowledgements and handshake data leave this way too, with or without a
// reply.
void RealmServer::Impl::flush(ServerConnection& c) {
  std::array<std::uint8_t, transport::kPacketRoom> packet;
  auto ts = transport::timestamp_now();
  bool due = c.reply && c.reply_at && Clock::now() >= *c.reply_at;
  bool blocked = false;
  for (int i = 0; i < 64; ++i) {
    ngtcp2_vec vec{};
    std::size_t count = 0;
    std::int64_t stream = -1;
    std::uint32_t flags = NGTCP2_WRITE_STREAM_FLAG_NONE;
    if (due && !c.reply_finished && !blocked) {
      stream = c.stream;
      vec.base = c.reply->data() + c.reply_sent;
      vec.len = c.reply->size() - c.reply_sent;
      // With no bytes left the stream is still offered, so that an empty reply ends it. For a
      // reply of 3000 bytes of which 1200 were taken, the next round offers 1800.
      count = vec.len > 0 ? 1 : 0;
      flags = NGTCP2_WRITE_STREAM_FLAG_FIN;
    }
    ngtcp2_ssize taken = -1;
    ngtcp2_ssize n =
        transport::write_stream_packet(c.conn.get(), packet, stream, &vec, count, flags, taken, ts);
    if (transport::stream_blocked(n)) {
      // The stream is left out of the later rounds, so other frames can still be sent while flow
      // control holds the reply back.
      blocked = true;
      continue;
    }
    if (n < 0) return close_with(c, static_cast<int>(n));
    // A negative count means the packet carried no stream data. Zero is a valid count: it finishes
    // an empty reply.
    if (taken >= 0 && stream >= 0) {
      c.reply_sent += static_cast<std::uint64_t>(taken);
      if (c.reply_sent == c.reply->size()) c.reply_finished = true;
    }
    if (n == 0) break;
    send(c.remote, ByteView(packet.data(), static_cast<std::size_t>(n)));
  }
  transport::update_pacing(c.conn.get(), ts);
}

void RealmServer::Impl::close_with(ServerConnection& c, int liberr) {
  ngtcp2_connection_close_error error;
  ngtcp2_connection_close_error_default(&error);
  ngtcp2_connection_close_error_set_transport_error_liberr(&error, liberr, nullptr, 0);
  // Kept so that receive can repeat it to a client that goes on sending because the first copy was
  // lost.
  c.close_packet = transport::connection_close_packet(c.conn.get(), error);
  if (!c.close_packet.empty()) send(c.remote, c.close_packet);
  enter_period(c, ServerConnection::Phase::closing);
}

void RealmServer::Impl::enter_period(ServerConnection& c, ServerConnection::Phase phase) {
  c.phase = phase;
  // Three probe timeouts, the span QUIC asks for, give late packets time to arrive: with a probe
  // timeout of 100 ms the connection stays for 300 ms.
  c.closing_until = Clock::now() + std::chrono::nanoseconds(3 * ngtcp2_conn_get_pto(c.conn.get()));
}

}  // namespace kq::realm_server
