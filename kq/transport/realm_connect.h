// Opening the connection to the realm server: one trusted certificate, the server's address
// and name, a fresh endpoint, and a bounded handshake.
#pragma once

#include <memory>
#include <string_view>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/transport/clock.h"
#include "kq/transport/connection.h"
#include "kq/transport/endpoint.h"
#include "kq/transport/socket_address.h"

namespace kq::transport {

// How long the handshake may take.
inline constexpr std::chrono::seconds kHandshakeBound{5};

// The endpoint and its established connection. The caller owns both; the endpoint outlives
// the connection (the connection always goes first) and is what the caller watches to see a
// closed connection drained.
struct RealmLink {
  std::unique_ptr<Endpoint> endpoint;
  std::unique_ptr<Connection> connection;

  RealmLink() = default;
  RealmLink(RealmLink&&) noexcept = default;
  RealmLink& operator=(RealmLink&& other) noexcept {
    connection.reset();
    endpoint = std::move(other.endpoint);
    connection = std::move(other.connection);
    return *this;
  }
  ~RealmLink() { connection.reset(); }
};

// Trusts only `certificate_der` (checked before any socket exists), binds a UDP endpoint to
// "0.0.0.0:0", starts a connection to `server` under `server_name` and waits at most
// kHandshakeBound for the handshake, never past `deadline` (then the error is
// kDeadlineExpired). Nothing is retried.
Result<RealmLink> connect_realm(ByteView certificate_der, const SocketAddress& server,
                                std::string_view server_name, Deadline deadline = Deadline::max());

}  // namespace kq::transport
