// Launch records carry the realm address as text: any text either parses into an IPv4 or IPv6
// socket address of the right size, or is refused with the one grammar error.
#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>
#include <netinet/in.h>
#include <string_view>

#include "kq/transport/socket_address.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = kq::transport::parse_socket_address(text);
  if (!parsed) {
    if (parsed.error().text() != "socket address grammar") std::abort();
    return 0;
  }
  bool v4 = parsed->family() == AF_INET && parsed->size == sizeof(sockaddr_in);
  bool v6 = parsed->family() == AF_INET6 && parsed->size == sizeof(sockaddr_in6);
  if (!v4 && !v6) std::abort();
  if (!kq::transport::same_address(*parsed, *parsed)) std::abort();
  return 0;
}
