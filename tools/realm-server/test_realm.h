// Shared pieces of the tests and benchmarks that run against the test realm server.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "kq/base/bytes.h"
#include "kq/platform/temp_dir.h"
#include "kq/platform/unique_fd.h"
#include "tools/realm-server/realm_server.h"
#include "tools/realm-server/test_pki.h"

namespace kq::realm_server {

// The DNS name the test certificates carry.
inline constexpr const char* kTestServerName = "realm.test";

// Certificates for kTestServerName, made once per process in a directory removed at exit.
inline const Result<TestPki>& shared_test_pki() {
  static platform::testing::TempDir dir;
  static Result<TestPki> pki = make_test_pki(dir.path(), kTestServerName);
  return pki;
}

inline Bytes read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A server on 127.0.0.1 presenting `chain`, answering with `respond` after `delay` and
// advertising `max_ack_delay`.
inline Result<std::unique_ptr<RealmServer>> start_test_server(
    Responder respond, const ServerChain& chain, std::chrono::milliseconds delay = {},
    std::chrono::milliseconds max_ack_delay = std::chrono::milliseconds(25)) {
  ServerOptions options;
  options.max_ack_delay = max_ack_delay;
  options.chain_pem = chain.chain_pem;
  options.key_pem = chain.key_pem;
  options.respond = std::move(respond);
  options.reply_delay = delay;
  return RealmServer::start(std::move(options));
}

// A UDP port on 127.0.0.1 that is bound and never answers.
class SilentUdpPort {
 public:
  SilentUdpPort() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address), &size) == 0)
      port_ = ntohs(address.sin_port);
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  platform::UniqueFd fd_{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
  std::uint16_t port_ = 0;
};

}  // namespace kq::realm_server
