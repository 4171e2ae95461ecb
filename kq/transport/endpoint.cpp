#include "kq/transport/endpoint.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "kq/base/error_text.h"
#include "kq/transport/connection.h"

namespace kq::transport {

Result<std::unique_ptr<Endpoint>> Endpoint::bind_any_ipv4() {
  platform::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return fail("UDP socket: " + io_error_text(errno));
  SocketAddress local;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&local.storage);
  v4->sin_family = AF_INET;
  v4->sin_addr.s_addr = htonl(INADDR_ANY);
  v4->sin_port = 0;
  local.size = sizeof(sockaddr_in);
  if (::bind(fd.get(), local.get(), local.size) != 0) return fail("UDP bind: " + io_error_text(errno));
  local.size = sizeof local.storage;
  if (::getsockname(fd.get(), local.get(), &local.size) != 0)
    return fail("UDP bind: " + io_error_text(errno));
  return std::unique_ptr<Endpoint>(new Endpoint(std::move(fd), local));
}

Endpoint::~Endpoint() = default;

Status Endpoint::send(ByteView datagram, const SocketAddress& to) {
  while (true) {
    ssize_t n = ::sendto(fd_.get(), datagram.data(), datagram.size(), 0, to.get(), to.size);
    if (n >= 0) return ok();
    if (errno == EINTR) continue;
    // A full socket buffer loses the datagram as the network might; QUIC sends it again.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return ok();
    return fail("UDP send: " + io_error_text(errno));
  }
}

Result<std::size_t> Endpoint::receive(std::span<std::uint8_t> buffer, SocketAddress& from) {
  while (true) {
    from.size = sizeof from.storage;
    ssize_t n = ::recvfrom(fd_.get(), buffer.data(), buffer.size(), 0, from.get(), &from.size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    // An ICMP error reported on the socket (port unreachable and the like) says nothing the
    // QUIC timers do not handle; the datagram is simply not there.
    if (errno == ECONNREFUSED || errno == EHOSTUNREACH || errno == ENETUNREACH) continue;
    return fail("UDP receive: " + io_error_text(errno));
  }
}

bool Endpoint::wait_readable(Clock::time_point until) {
  // To the nanosecond, not rounded up to a millisecond: the connection's timers (its pacing
  // above all) often fall due a few microseconds ahead.
  const timespec timeout = poll_timeout(until);
  pollfd pfd{fd_.get(), POLLIN, 0};
  int rc = ::ppoll(&pfd, 1, &timeout, nullptr);
  return rc > 0 && (pfd.revents & (POLLIN | POLLERR)) != 0;
}

bool Endpoint::idle() const { return connection_ == nullptr || connection_->drained(); }

Status Endpoint::wait_idle(Deadline deadline) {
  if (idle()) return ok();
  return connection_->drain(deadline);
}

}  // namespace kq::transport
