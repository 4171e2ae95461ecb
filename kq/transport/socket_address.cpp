/*
 * Turns address text into a filled sockaddr and compares two such addresses. Parsing splits off
 * the port at the last colon, then a leading bracket selects the IPv6 branch and anything else
 * goes to the IPv4 one. Each refusal returns the same grammar text, and an address is returned
 * only once family, port and size are set.
 */
#include "kq/transport/socket_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>
#include <cstring>
#include <cstdint>
#include <string>

namespace kq::transport {
namespace {

constexpr std::string_view kGrammar = "socket address grammar";

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// A decimal number of at most `max_digits` digits no greater than `max`.
template <class T>
bool parse_decimal(std::string_view text, std::size_t max_digits, T max, T& out) {
  // Requiring digits rules out empty text, signs and spaces, and the callers' limits of 5 and 10
  // digits keep the value within 64 bits, so the from_chars result needs no check.
  if (!all_digits(text) || text.size() > max_digits) return false;
  std::uint64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  // Compared before narrowing: 65536 has five digits and passes the length test, but would become
  // 0 as a uint16_t.
  if (value > max) return false;
  out = static_cast<T>(value);
  return true;
}

}  // namespace

bool same_address(const SocketAddress& a, const SocketAddress& b) {
  if (a.family() != b.family()) return false;
  if (a.family() == AF_INET) {
    auto* x = reinterpret_cast<const sockaddr_in*>(&a.storage);
    auto* y = reinterpret_cast<const sockaddr_in*>(&b.storage);
    return x->sin_port == y->sin_port && x->sin_addr.s_addr == y->sin_addr.s_addr;
  }
  // Any family other than AF_INET is read as IPv6 from here on.
  auto* x = reinterpret_cast<const sockaddr_in6*>(&a.storage);
  auto* y = reinterpret_cast<const sockaddr_in6*>(&b.storage);
  return x->sin6_port == y->sin6_port &&
         std::memcmp(&x->sin6_addr, &y->sin6_addr, sizeof x->sin6_addr) == 0;
}

Result<SocketAddress> parse_socket_address(std::string_view text) {
  // inet_pton reads a C string: a NUL would end the host early and hide what follows it.
  if (text.find('\0') != std::string_view::npos) return fail(std::string(kGrammar));
  // IPv6 hosts hold colons too, so only the last one can introduce the port: "[::1]:443" gives
  // "[::1]" and "443". For "[::1]" the tail is "1]", which fails as a port.
  auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return fail(std::string(kGrammar));
  std::uint16_t port = 0;
  if (!parse_decimal<std::uint16_t>(text.substr(colon + 1), 5, 65535, port))
    return fail(std::string(kGrammar));
  std::string_view host = text.substr(0, colon);

  SocketAddress address;
  if (!host.empty() && host.front() == '[') {
    if (host.size() < 2 || host.back() != ']') return fail(std::string(kGrammar));
    host = host.substr(1, host.size() - 2);
    std::uint32_t zone = 0;
    if (auto percent = host.find('%'); percent != std::string_view::npos) {
      if (!parse_decimal<std::uint32_t>(host.substr(percent + 1), 10, UINT32_MAX, zone))
        return fail(std::string(kGrammar));
      host = host.substr(0, percent);
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
    // A view into the middle of the text has no terminating NUL, which inet_pton needs.
    std::string copy(host);
    if (inet_pton(AF_INET6, copy.c_str(), &v6->sin6_addr) != 1) return fail(std::string(kGrammar));
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    v6->sin6_scope_id = zone;
    address.size = sizeof(sockaddr_in6);
    return address;
  }
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address.storage);
  std::string copy(host);
  // inet_pton takes exactly four dotted decimal parts, nothing shorter or hexadecimal.
  if (inet_pton(AF_INET, copy.c_str(), &v4->sin_addr) != 1) return fail(std::string(kGrammar));
  v4->sin_family = AF_INET;
  v4->sin_port = htons(port);
  address.size = sizeof(sockaddr_in);
  return address;
}

}  // namespace kq::transport
