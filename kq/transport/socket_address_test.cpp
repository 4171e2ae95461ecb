/*
 * Runs parse_socket_address over a table of texts, each row giving either the expected family and
 * port or a refusal. One parameterised test body handles both outcomes, so a new case needs only a
 * new row.
 */
#include "kq/transport/socket_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

namespace kq::transport {
namespace {

using namespace std::string_view_literals;

struct AddressCase {
  // Rows with an embedded NUL carry the sv suffix, which keeps the full length; a plain literal
  // would be cut at the first NUL.
  std::string_view text;
  int family;  // 0: refused
  // In host byte order; the test converts the parsed port before comparing.
  std::uint16_t port;
};

class SocketAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(SocketAddressTest, ParsesOrRefuses) {
  const auto& c = GetParam();
  auto parsed = parse_socket_address(c.text);
  if (c.family == 0) {
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error().text(), "socket address grammar");
    return;
  }
  // The streamed error text is evaluated only when the assertion fails, so error() is not called
  // on a success.
  ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().text();
  EXPECT_EQ(parsed->family(), c.family);
  auto port = c.family == AF_INET ? reinterpret_cast<const sockaddr_in*>(parsed->get())->sin_port
                                  : reinterpret_cast<const sockaddr_in6*>(parsed->get())->sin6_port;
  EXPECT_EQ(ntohs(port), c.port);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SocketAddressTest,
    ::testing::Values(AddressCase{"127.0.0.1:4433", AF_INET, 4433},
                      AddressCase{"0.0.0.0:0", AF_INET, 0},
                      AddressCase{"10.1.2.3:65535", AF_INET, 65535},
                      AddressCase{"[::1]:443", AF_INET6, 443},
                      AddressCase{"[fe80::1%2]:443", AF_INET6, 443},
                      AddressCase{"127.0.0.1", 0, 0},            // no port
                      AddressCase{"127.0.0.1:", 0, 0},
                      AddressCase{"127.0.0.1:65536", 0, 0},
                      AddressCase{"127.0.0.1:+1", 0, 0},
                      AddressCase{"localhost:4433", 0, 0},       // host names are not addresses
                      AddressCase{"127.1:4433", 0, 0},           // short dotted forms
                      AddressCase{"::1:443", 0, 0},              // IPv6 without brackets
                      AddressCase{"[::1]", 0, 0},
                      AddressCase{"[fe80::1%eth0]:443", 0, 0},   // only numeric zones
                      AddressCase{"[127.0.0.1]:443", 0, 0},
                      AddressCase{"", 0, 0},
                      // A NUL ends the text early for the C library, never for us.
                      AddressCase{"127.0.0.1\0junk:443"sv, 0, 0},
                      AddressCase{"[::1\0junk]:443"sv, 0, 0},
                      AddressCase{"127.0.0.1:443\0"sv, 0, 0}));

}  // namespace
}  // namespace kq::transport
