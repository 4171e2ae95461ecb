// A realm server for tests: a QUIC server on 127.0.0.1 with a certificate chain from files,
// accepting clients that offer no application protocol name. On each connection it reads the
// client's first bidirectional stream to its end, asks a responder what to answer, and after
// an optional delay writes the answer and ends the stream. It records what each client sent
// and how the client closed the connection.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kq/base/bytes.h"
#include "kq/base/error.h"

namespace kq::realm_server {

// Given the bytes the client sent on its stream (to the stream's end), the bytes to answer
// with, or nothing to stay silent.
using Responder = std::function<std::optional<Bytes>(ByteView request)>;

struct ServerOptions {
  std::filesystem::path chain_pem;  // leaf first, then the issuing CA
  std::filesystem::path key_pem;
  Responder respond;
  std::chrono::milliseconds reply_delay{0};  // from the end of the request to the answer
  std::uint16_t port = 0;                    // 0: a port the system chooses
  // The acknowledgement delay the server advertises; a longer one lengthens the client's
  // probe timeout and with it the client's closing period.
  std::chrono::milliseconds max_ack_delay{25};
};

// What one connection showed.
struct Observed {
  Bytes request;               // the client's stream bytes
  bool request_ended = false;  // the client finished its stream
  bool closed = false;         // the client sent a close
  bool application_close = false;
  std::uint64_t close_code = 0;
  std::string close_reason;
  // The client's transport parameters, once the handshake has completed.
  bool handshake_completed = false;
  std::uint64_t client_max_streams_bidi = 0;
  std::uint64_t client_max_streams_uni = 0;
  std::uint64_t client_max_stream_data = 0;  // bidirectional, opened by the server
  std::uint64_t client_max_data = 0;
  std::uint64_t client_idle_timeout_ms = 0;
  std::uint64_t client_max_datagram_frame = 0;
  bool alpn_negotiated = false;
  std::string server_name;  // the name the client sent for server name indication, if any
};

class RealmServer {
 public:
  static Result<std::unique_ptr<RealmServer>> start(ServerOptions options);
  ~RealmServer();  // stops the server and drops every connection at once

  std::uint16_t port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  // Every connection so far, in the order they began.
  std::vector<Observed> observed() const;
  // Waits up to `timeout` until some connection has been closed by its client; returns the
  // first such one.
  std::optional<Observed> wait_closed(std::chrono::milliseconds timeout) const;

  struct Impl;

 private:
  RealmServer() = default;
  std::unique_ptr<Impl> impl_;
  std::thread thread_;
  std::uint16_t port_ = 0;
};

}  // namespace kq::realm_server
