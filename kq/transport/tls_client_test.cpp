/*
 * Checks which bytes are accepted as a trust anchor, which texts count as server names, and where
 * the advertised idle timeout stops fitting. The certificates come from a shared test PKI, and the
 * bad inputs are derived from its good CA file.
 */
#include "kq/transport/tls_client.h"

#include <gtest/gtest.h>

#include "kq/transport/transport_config.h"
#include "tools/realm-server/test_realm.h"

namespace kq::transport {
namespace {

using realm_server::read_bytes;

TEST(TlsClientConfigTest, TakesExactlyOneDerCertificate) {
  const auto& pki = realm_server::shared_test_pki();
  ASSERT_TRUE(pki) << pki.error().text();
  Bytes der = read_bytes(pki->trusted.ca_der);
  // Must hold before the truncated copy is made below, since stepping back from the end of an
  // empty buffer is undefined.
  ASSERT_FALSE(der.empty());
  EXPECT_TRUE(build_tls_client_config(der));

  Bytes trailing = der;
  trailing.push_back(0);
  Bytes pem = read_bytes(pki->trusted.chain_pem);
  Bytes truncated(der.begin(), der.end() - 1);
  for (const Bytes& bad : {Bytes{}, pem, trailing, truncated}) {
    auto config = build_tls_client_config(bad);
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error().text(), "trust anchor: not one DER certificate");
  }
}

TEST(TlsClientConfigTest, ServerNamesTlsCanUse) {
  for (const char* name : {"realm.test", "a", "realm.test.", "x_y.example", "127.0.0.1", "::1",
                           "a-b.c"})
    EXPECT_TRUE(usable_server_name(name)) << name;
  std::string long_label(64, 'a');
  // Each label is exactly 63 bytes and so valid by itself; 4 * 63 plus 3 dots makes 255, so only
  // the limit of 253 on the whole name can refuse it.
  std::string long_name = std::string(63, 'a') + "." + std::string(63, 'b') + "." +
                          std::string(63, 'c') + "." + std::string(63, 'd');  // 255 bytes
  for (std::string name : {std::string(""), std::string("realm test"), std::string("a..b"),
                           std::string(".a"), std::string("-a.b"), std::string("a-.b"),
                           long_label, long_name, std::string("caf\xc3\xa9.test")})
    EXPECT_FALSE(usable_server_name(name)) << name;
}

TEST(TransportConfigTest, IdleTimeoutMustFitTheAdvertisedForm) {
  EXPECT_EQ(advertised_idle_timeout(std::chrono::seconds(10)).value(), 10000u);
  // 2^62 is the first value out of range, as the limit itself is excluded.
  auto too_long = advertised_idle_timeout(std::chrono::milliseconds(std::int64_t{1} << 62));
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().text(), "constant timeout");
}

}  // namespace
}  // namespace kq::transport
