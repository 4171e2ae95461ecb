// The TLS side of a realm connection: trust in exactly one given certificate, verified by the
// TLS library's standard verifier (chain to that certificate, server name match), no client
// certificate, no application protocol name, TLS 1.3 only.
#pragma once

#include <string>
#include <string_view>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/transport/quic_support.h"

namespace kq::transport {

// Client credentials whose only trust anchor is the given certificate.
struct TlsClientConfig {
  TlsCredentials credentials;
};

// Fails unless `certificate_der` is exactly one DER-encoded X.509 certificate (a PEM text, an
// empty file or trailing bytes are no trust anchor). Nothing else is trusted: the system's
// certificate store is never loaded.
Result<TlsClientConfig> build_tls_client_config(ByteView certificate_der);

// Whether TLS can use the text as a server name: a DNS name (labels of letters, digits,
// hyphens and underscores, 1 to 63 bytes each, 253 bytes in all, an optional final dot) or an
// IP address literal.
bool usable_server_name(std::string_view name);

// The form of a usable server name that TLS sends and checks: a DNS name without its final
// dot (the name indication never carries one, and certificate names have none).
std::string tls_server_name(std::string_view usable_name);

// A client session that sends the server name (unless it is an IP literal) and verifies the
// server's chain against the configuration's one anchor and against that name, which is given
// in its tls_server_name form. The session refers to `server_name` until its handshake is
// over: the caller keeps the text alive.
Result<TlsSession> start_client_session(const TlsClientConfig& config, const std::string& server_name,
                                        ngtcp2_crypto_conn_ref* conn_ref);

}  // namespace kq::transport
