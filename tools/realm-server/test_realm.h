// Shared pieces of the tests and benchmarks that run against the test realm server.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "kq/base/bytes.h"
#include "kq/platform/temp_dir.h"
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

}  // namespace kq::realm_server
