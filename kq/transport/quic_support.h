// Pieces that every QUIC endpoint of this program needs around the QUIC and TLS libraries:
// owned TLS handles, random connection ids, the callbacks that hand packet protection to the
// TLS library, and readable texts for the libraries' error codes. The client connection and
// the test realm server both build on these.
#pragma once

#include <sys/socket.h>

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "kq/base/bytes.h"
#include "kq/base/error.h"

namespace kq::transport {

struct TlsCredentialsFree {
  void operator()(gnutls_certificate_credentials_t c) const { gnutls_certificate_free_credentials(c); }
};
struct TlsSessionFree {
  void operator()(gnutls_session_t s) const { gnutls_deinit(s); }
};
struct TlsPriorityFree {
  void operator()(gnutls_priority_t p) const { gnutls_priority_deinit(p); }
};
struct QuicConnFree {
  void operator()(ngtcp2_conn* c) const { ngtcp2_conn_del(c); }
};

using TlsCredentials = std::unique_ptr<std::remove_pointer_t<gnutls_certificate_credentials_t>, TlsCredentialsFree>;
using TlsSession = std::unique_ptr<std::remove_pointer_t<gnutls_session_t>, TlsSessionFree>;
using TlsPriority = std::unique_ptr<std::remove_pointer_t<gnutls_priority_t>, TlsPriorityFree>;
using QuicConn = std::unique_ptr<ngtcp2_conn, QuicConnFree>;

// TLS 1.3 only, with the ciphers and groups that QUIC packet protection supports, and without
// the middlebox compatibility mode that QUIC forbids.
inline constexpr const char* kQuicTlsPriority =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:+CHACHA20-POLY1305:"
    "+AES-128-CCM:-GROUP-ALL:+GROUP-X25519:+GROUP-SECP256R1:+GROUP-SECP384R1:+GROUP-SECP521R1:"
    "%DISABLE_TLS13_COMPAT_MODE";

// Room for one packet as the QUIC library builds it (its largest default payload is 1452).
inline constexpr std::size_t kPacketRoom = 1500;

// Makes sure the TLS library has its process-wide cryptographic back end in place. The first
// call initialises it; later calls leave the installed one alone. Never fails: a library that
// could not initialise shows up as a failed handshake.
void ensure_tls_provider();

// Fills `size` bytes from the TLS library's strong random generator.
Status random_bytes(std::uint8_t* out, std::size_t size);

// A connection id of `size` random bytes.
Result<ngtcp2_cid> random_cid(std::size_t size);

// The callbacks through which the QUIC library has the TLS library protect packets, shared
// by client and server; each side adds its own stream callbacks.
void set_crypto_callbacks(ngtcp2_callbacks& callbacks);

// "QUIC: <library text>" for a QUIC library error code.
std::string quic_error_text(int liberr);

// "TLS: <library text>" for a TLS library error code.
std::string tls_error_text(int err);

// The network path between two socket addresses, as the QUIC library takes it; it refers to
// the addresses, which must outlive it.
ngtcp2_path path_between(const sockaddr* local, socklen_t local_size, const sockaddr* remote,
                         socklen_t remote_size);

// Writes one packet into `packet`, carrying `count` (0 or 1) pieces of data of `stream`
// (-1: none) with `flags`; `taken` gets how many data bytes went in (-1: none). Returns the
// packet's size, 0 when nothing can be sent now, or a library error code.
ngtcp2_ssize write_stream_packet(ngtcp2_conn* conn, std::span<std::uint8_t> packet,
                                 std::int64_t stream, const ngtcp2_vec* data, std::size_t count,
                                 std::uint32_t flags, ngtcp2_ssize& taken, ngtcp2_tstamp ts);

// Charges the packets written since the last call to the pacer, which spaces the next ones by
// the congestion window over the smoothed round-trip time: call it after each batch of
// write_stream_packet calls. Until the connection has its first round-trip sample, the
// smoothed time is still the initial estimate (333 ms), by which one 1,200-byte Initial alone
// would hold every later packet back for some 20 ms, long after the peer's answer gave the real
// figure. So until then nothing is charged: those bytes stay on the pacer's account and go
// into the first charge after the sample, at the rate known by then. The estimate itself, and
// every timer drawn from it, are left as they are.
void update_pacing(ngtcp2_conn* conn, ngtcp2_tstamp ts);

// Whether a write_stream_packet result means only that the stream cannot take data now (flow
// control, a finished or unknown stream): the packet can still be written without it.
inline bool stream_blocked(ngtcp2_ssize result) {
  return result == NGTCP2_ERR_STREAM_DATA_BLOCKED || result == NGTCP2_ERR_STREAM_SHUT_WR ||
         result == NGTCP2_ERR_STREAM_NOT_FOUND;
}

// The packet that closes the connection with `error`, or no bytes when the connection's state
// allows none. Afterwards the connection is closing.
Bytes connection_close_packet(ngtcp2_conn* conn, const ngtcp2_connection_close_error& error);

// A TLS session set up for QUIC (priority, the QUIC extension, the connection reference the
// packet-protection callbacks find the connection by). `side` is GNUTLS_CLIENT or
// GNUTLS_SERVER.
Result<TlsSession> new_quic_tls_session(unsigned side, gnutls_certificate_credentials_t credentials,
                                        ngtcp2_crypto_conn_ref* conn_ref);

}  // namespace kq::transport
