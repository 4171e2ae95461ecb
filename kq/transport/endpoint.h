// A client endpoint: one non-blocking UDP socket bound to the IPv4 wildcard address and a port
// the system chooses, and the one connection that runs over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/platform/unique_fd.h"
#include "kq/transport/clock.h"
#include "kq/transport/socket_address.h"

namespace kq::transport {

class Connection;

class Endpoint {
 public:
  // A socket bound to "0.0.0.0:0". The endpoint stays where it is made: its connection
  // refers to it.
  static Result<std::unique_ptr<Endpoint>> bind_any_ipv4();

  Endpoint(const Endpoint&) = delete;
  Endpoint& operator=(const Endpoint&) = delete;
  ~Endpoint();

  const SocketAddress& local_address() const { return local_; }

  Status send(ByteView datagram, const SocketAddress& to);
  // One waiting datagram into `buffer`, or 0 bytes when none is waiting.
  Result<std::size_t> receive(std::span<std::uint8_t> buffer, SocketAddress& from);
  // Waits until a datagram is waiting or `until` has come; true when one is waiting.
  bool wait_readable(Clock::time_point until);

  // True once the endpoint's connection is gone or has finished its closing period.
  bool idle() const;
  // Drives the closing connection until the endpoint is idle; fails when `deadline` comes first.
  Status wait_idle(Deadline deadline);

 private:
  friend class Connection;
  Endpoint(platform::UniqueFd fd, SocketAddress local) : fd_(std::move(fd)), local_(local) {}

  platform::UniqueFd fd_;
  SocketAddress local_;
  Connection* connection_ = nullptr;  // set while a connection runs over this endpoint
};

}  // namespace kq::transport
