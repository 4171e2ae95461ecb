/*
 * Builds GnuTLS client credentials around a single DER trust anchor, decides which server names
 * are acceptable, and opens client sessions that verify the peer. A configuration is built first
 * and its credentials are then used by each session started from it. The name passes through
 * tls_server_name before start_client_session, which checks it again but does not alter it.
 */
#include "kq/transport/tls_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <string>

namespace kq::transport {
namespace {

struct CertificateFree {
  void operator()(gnutls_x509_crt_t c) const { gnutls_x509_crt_deinit(c); }
};
using Certificate = std::unique_ptr<std::remove_pointer_t<gnutls_x509_crt_t>, CertificateFree>;

bool ip_literal(const std::string& name) {
  in6_addr v6;
  in_addr v4;
  return inet_pton(AF_INET, name.c_str(), &v4) == 1 || inet_pton(AF_INET6, name.c_str(), &v6) == 1;
}

bool dns_label(std::string_view label) {
  if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
  return std::all_of(label.begin(), label.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

}  // namespace

Result<TlsClientConfig> build_tls_client_config(ByteView der) {
  constexpr const char* kNotOne = "trust anchor: not one DER certificate";
  ensure_tls_provider();
  if (der.empty()) return fail(kNotOne);
  gnutls_x509_crt_t raw = nullptr;
  int rc = gnutls_x509_crt_init(&raw);
  if (rc < 0) return fail(tls_error_text(rc));
  Certificate certificate(raw);
  // The datum type has a non-const pointer, hence the cast; it refers to the caller's bytes
  // without copying them, and is used again for the trust list below.
  gnutls_datum_t input{const_cast<unsigned char*>(der.data()), static_cast<unsigned>(der.size())};
  if (gnutls_x509_crt_import(raw, &input, GNUTLS_X509_FMT_DER) < 0) return fail(kNotOne);
  // The certificate written out again must be the whole input: nothing may trail it.
  gnutls_datum_t again{};
  if (gnutls_x509_crt_export2(raw, GNUTLS_X509_FMT_DER, &again) < 0) return fail(kNotOne);
  // Sizes are compared first so that std::equal cannot run past the shorter exported buffer. That
  // buffer was allocated by GnuTLS, so it is released before either outcome returns.
  bool whole = again.size == der.size() && std::equal(der.begin(), der.end(), again.data);
  gnutls_free(again.data);
  if (!whole) return fail(kNotOne);

  gnutls_certificate_credentials_t credentials = nullptr;
  if ((rc = gnutls_certificate_allocate_credentials(&credentials)) < 0) return fail(tls_error_text(rc));
  TlsClientConfig config{TlsCredentials(credentials)};
  rc = gnutls_certificate_set_x509_trust_mem(credentials, &input, GNUTLS_X509_FMT_DER);
  // The trust call returns the number of certificates it took, or a negative error code. Only 1 is
  // a success; a count of 0 has no error text of its own and gets the anchor message.
  if (rc != 1) return fail(rc < 0 ? tls_error_text(rc) : std::string(kNotOne));
  return config;
}

bool usable_server_name(std::string_view name) {
  if (name.empty() || name.size() > 253) return false;
  // Literals are accepted before the label check, which would refuse the colons in "::1".
  if (ip_literal(std::string(name))) return true;
  std::string_view rest = name;
  if (rest.back() == '.') rest.remove_suffix(1);
  while (true) {
    auto dot = rest.find('.');
    // With no dot left, substr takes the whole remainder as the last label. "a..b" yields "a" and
    // then an empty label, which is refused, as is the empty remainder of ".".
    if (!dns_label(rest.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return true;
    rest.remove_prefix(dot + 1);
  }
}

std::string tls_server_name(std::string_view name) {
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  return std::string(name);
}

Result<TlsSession> start_client_session(const TlsClientConfig& config, const std::string& name,
                                        ngtcp2_crypto_conn_ref* conn_ref) {
  if (!usable_server_name(name)) return fail("TLS: server name unusable");
  auto session = KQ_TRY(new_quic_tls_session(GNUTLS_CLIENT, config.credentials.get(), conn_ref));
  int rc = 0;
  // The server name extension carries DNS names only, so for an IP literal the name serves
  // verification alone.
  if (!ip_literal(name) &&
      (rc = gnutls_server_name_set(session.get(), GNUTLS_NAME_DNS, name.data(), name.size())) < 0)
    return fail(tls_error_text(rc));
  // The standard verifier: chain to the trusted anchor, validity, and the name (an IP literal
  // is matched against the certificate's IP addresses).
  gnutls_session_set_verify_cert(session.get(), name.c_str(), 0);
  return session;
}

}  // namespace kq::transport
