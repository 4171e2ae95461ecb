// Socket addresses given as text: "a.b.c.d:port" or "[ipv6]:port", with an optional numeric
// zone inside the brackets ("[fe80::1%2]:port"). Host names are not addresses.
#pragma once

#include <sys/socket.h>

#include <string_view>

#include "kq/base/error.h"

namespace kq::transport {

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t size = 0;

  int family() const { return storage.ss_family; }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
  sockaddr* get() { return reinterpret_cast<sockaddr*>(&storage); }
};

// Same family, address and port.
bool same_address(const SocketAddress& a, const SocketAddress& b);

// The address the text spells, or "socket address grammar".
Result<SocketAddress> parse_socket_address(std::string_view text);

}  // namespace kq::transport
