// A small HTTPS/1.1 server on 127.0.0.1 for tests: canned answers by exact path, or the files of a
// directory. One connection at a time, each answered once and closed. Test code only.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kq/base/error.h"

namespace kq::testing {

struct HttpsAnswer {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Length
  std::string body;
  // Waits this long after the response head before any body byte is sent.
  std::chrono::milliseconds stall{0};
  // Sends `body` and then filler bytes without end (close-delimited) until the peer goes away.
  bool endless = false;
  // Sends the body in pieces of this size (0: all at once).
  std::size_t piece = 0;
  // Non-empty: the body goes out chunked (one chunk per piece), followed by these trailer fields.
  std::vector<std::pair<std::string, std::string>> trailers{};
  // Waits this long after the request before the response head is sent.
  std::chrono::milliseconds head_stall{0};
};

struct SeenRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
};

class HttpsServer {
 public:
  // Listens on 127.0.0.1 on `port` (0: a free one) with the given PEM certificate chain and key.
  static Result<std::unique_ptr<HttpsServer>> start(const std::string& cert_pem,
                                                    const std::string& key_pem,
                                                    std::uint16_t port = 0);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string base_url() const;  // "https://127.0.0.1:PORT/"

  void answer(const std::string& path, HttpsAnswer answer);
  // Paths below `prefix` are served from `dir` (404 when the file is missing).
  void serve_directory(const std::string& prefix, const std::string& dir);
  std::vector<SeenRequest> requests() const;
  // Each accepted connection waits this long before its TLS handshake starts.
  void stall_handshakes(std::chrono::milliseconds stall) { handshake_stall_ = stall; }

 private:
  HttpsServer() = default;
  void run();
  void handle(int fd);
  HttpsAnswer lookup(const std::string& path);
  // Sleeps for `duration`, or less once the server stops.
  void pause(std::chrono::milliseconds duration) const;

  void* ctx_ = nullptr;  // SSL_CTX*
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<std::chrono::milliseconds> handshake_stall_{std::chrono::milliseconds(0)};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, HttpsAnswer> answers_;
  std::vector<std::pair<std::string, std::string>> directories_;
  std::vector<SeenRequest> seen_;
};

// Certificates made with the openssl command for one test directory: a CA and a server
// certificate for 127.0.0.1 signed by it, and a second, unrelated CA with its own server
// certificate for the same address.
struct TestPki {
  std::string ca_cert;           // the CA that clients are told to trust
  std::string server_cert;       // signed by ca_cert
  std::string server_key;
  std::string rogue_cert;        // signed by a CA the client does not trust
  std::string rogue_key;
};
Result<TestPki> make_test_pki(const std::string& dir);

}  // namespace kq::testing
