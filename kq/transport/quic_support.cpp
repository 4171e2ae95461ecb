/*
 * Wraps the QUIC and TLS libraries in the helpers a connection needs: random bytes and ids, the
 * callback table, packet writing, pacing and session setup. Random data runs from random_bytes
 * through random_cid into the callback that issues new connection ids. A session from
 * new_quic_tls_session carries a pointer to the connection reference, by which the library
 * callbacks installed in set_crypto_callbacks reach the QUIC connection. Apart from the one-time
 * initialisation of the TLS library, no state is kept here between calls.
 */
#include "kq/transport/quic_support.h"

#include <ngtcp2/ngtcp2_crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include <gnutls/crypto.h>

#include <mutex>

#include "kq/transport/clock.h"

namespace kq::transport {
namespace {

void fill_random(std::uint8_t* dest, std::size_t size, const ngtcp2_rand_ctx*) {
  // Used for values the QUIC library wants unpredictable but not secret (path challenges);
  // the strong generator does not fail once the library is initialised.
  (void)gnutls_rnd(GNUTLS_RND_RANDOM, dest, size);
}

int new_connection_id(ngtcp2_conn*, ngtcp2_cid* cid, std::uint8_t* token, std::size_t size, void*) {
  auto fresh = random_cid(size);
  if (!fresh) return NGTCP2_ERR_CALLBACK_FAILURE;
  *cid = *fresh;
  // `size` is the length of the id alone; the reset token has a length fixed by the library. Both
  // must be filled before 0 is returned.
  if (!random_bytes(token, NGTCP2_STATELESS_RESET_TOKENLEN)) return NGTCP2_ERR_CALLBACK_FAILURE;
  return 0;
}

}  // namespace

void ensure_tls_provider() {
  static std::once_flag once;
  // Threads that arrive during the first call wait until it has finished, so none goes on with a
  // half-initialised library.
  std::call_once(once, [] { (void)gnutls_global_init(); });
}

Status random_bytes(std::uint8_t* out, std::size_t size) {
  int rc = gnutls_rnd(GNUTLS_RND_RANDOM, out, size);
  if (rc < 0) return fail(tls_error_text(rc));
  return ok();
}

Result<ngtcp2_cid> random_cid(std::size_t size) {
  std::uint8_t bytes[NGTCP2_MAX_CIDLEN];
  // Checked before anything is written, since `bytes` holds no more than the longest id; a size of
  // exactly NGTCP2_MAX_CIDLEN still passes.
  if (size > sizeof bytes) return fail("QUIC: connection id too long");
  KQ_TRY(random_bytes(bytes, size));
  ngtcp2_cid cid;
  ngtcp2_cid_init(&cid, bytes, size);
  return cid;
}

void set_crypto_callbacks(ngtcp2_callbacks& cb) {
  cb.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
  cb.encrypt = ngtcp2_crypto_encrypt_cb;
  cb.decrypt = ngtcp2_crypto_decrypt_cb;
  cb.hp_mask = ngtcp2_crypto_hp_mask_cb;
  cb.update_key = ngtcp2_crypto_update_key_cb;
  cb.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
  cb.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
  cb.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
  cb.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
  cb.rand = fill_random;
  cb.get_new_connection_id = new_connection_id;
}

ngtcp2_path path_between(const sockaddr* local, socklen_t local_size, const sockaddr* remote,
                         socklen_t remote_size) {
  return ngtcp2_path{{const_cast<sockaddr*>(local), local_size},
                     {const_cast<sockaddr*>(remote), remote_size},
                     nullptr};
}

ngtcp2_ssize write_stream_packet(ngtcp2_conn* conn, std::span<std::uint8_t> packet,
                                 std::int64_t stream, const ngtcp2_vec* data, std::size_t count,
                                 std::uint32_t flags, ngtcp2_ssize& taken, ngtcp2_tstamp ts) {
  ngtcp2_path_storage ps;
  ngtcp2_path_storage_zero(&ps);
  ngtcp2_pkt_info pi{};
  // Set beforehand so that a packet without stream data cannot show a count left over from the
  // caller's previous packet.
  taken = -1;
  return ngtcp2_conn_writev_stream(conn, &ps.path, &pi, packet.data(), packet.size(), &taken,
                                   flags, stream, count ? data : nullptr, count, ts);
}

void update_pacing(ngtcp2_conn* conn, ngtcp2_tstamp ts) {
  ngtcp2_conn_stat stat;
  ngtcp2_conn_get_conn_stat(conn, &stat);
  // The library keeps UINT64_MAX in this field until the first round-trip sample arrives.
  if (stat.first_rtt_sample_ts == UINT64_MAX) return;
  ngtcp2_conn_update_pkt_tx_time(conn, ts);
}

Bytes connection_close_packet(ngtcp2_conn* conn, const ngtcp2_connection_close_error& error) {
  std::uint8_t packet[kPacketRoom];
  ngtcp2_path_storage ps;
  ngtcp2_path_storage_zero(&ps);
  ngtcp2_pkt_info pi{};
  ngtcp2_ssize n = ngtcp2_conn_write_connection_close(conn, &ps.path, &pi, packet, sizeof packet,
                                                      &error, timestamp_now());
  // Zero and a negative error code both become an empty result, so the caller cannot tell them
  // apart.
  if (n <= 0) return {};
  return Bytes(packet, packet + n);
}

std::string quic_error_text(int liberr) { return std::string("QUIC: ") + ngtcp2_strerror(liberr); }

std::string tls_error_text(int err) { return std::string("TLS: ") + gnutls_strerror(err); }

Result<TlsSession> new_quic_tls_session(unsigned side, gnutls_certificate_credentials_t credentials,
                                        ngtcp2_crypto_conn_ref* conn_ref) {
  gnutls_session_t raw = nullptr;
  int rc = gnutls_init(&raw, side);
  if (rc < 0) return fail(tls_error_text(rc));
  // Owned from here on: each failure return below frees the session.
  TlsSession session(raw);
  const char* error_at = nullptr;
  // The chain stops at the first failing call, whose code is then still in rc for the error text.
  if ((rc = gnutls_priority_set_direct(raw, kQuicTlsPriority, &error_at)) < 0 ||
      (rc = gnutls_credentials_set(raw, GNUTLS_CRD_CERTIFICATE, credentials)) < 0)
    return fail(tls_error_text(rc));
  rc = side == GNUTLS_SERVER ? ngtcp2_crypto_gnutls_configure_server_session(raw)
                             : ngtcp2_crypto_gnutls_configure_client_session(raw);
  if (rc != 0) return fail("TLS: QUIC session setup failed");
  // The session stores only the pointer, so conn_ref must stay at its address for as long as the
  // session is in use.
  gnutls_session_set_ptr(raw, conn_ref);
  return session;
}

}  // namespace kq::transport
