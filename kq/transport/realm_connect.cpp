/*
 * Builds the link in order of dependency: TLS and transport settings, then the socket, then the
 * connection over it, and last the wait for the handshake.
 */
#include "kq/transport/realm_connect.h"

#include "kq/transport/tls_client.h"
#include "kq/transport/transport_config.h"

namespace kq::transport {

Result<RealmLink> connect_realm(ByteView certificate_der, const SocketAddress& server,
                                std::string_view server_name, Deadline deadline) {
  auto tls = KQ_TRY(build_tls_client_config(certificate_der));
  auto config = KQ_TRY(build_transport_config());
  RealmLink link;
  link.endpoint = KQ_TRY(Endpoint::bind_any_ipv4());
  link.connection = KQ_TRY(Connection::start(*link.endpoint, server, server_name, std::move(tls), *config));
  // A failure here destroys `link`, which drops the connection before its endpoint.
  KQ_TRY(link.connection->await_handshake(Clock::now() + kHandshakeBound, deadline));
  return link;
}

}  // namespace kq::transport
