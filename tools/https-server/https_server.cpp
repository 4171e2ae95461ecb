/*
 * Runs a TLS server on one background thread, with scripted stalls, split bodies, trailers and
 * endless replies to exercise a client. The TLS context and listening socket are set up before the
 * thread starts, and the destructor joins the thread before releasing either. Each connection goes
 * through handshake, request head, recording, lookup and reply before the next is accepted. The
 * answers, directories and recorded requests are shared with the caller's threads under one mutex.
 * A separate helper has the openssl command make certificates for such a server.
 */
#include "tools/https-server/https_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kq::testing {
namespace {

// Checked before each read of up to 4096 bytes, so a head can end up somewhat larger than this;
// reading then stops and what arrived is parsed.
constexpr std::size_t kMaxRequestHead = 16 * 1024;
// An endless answer stops on its own after this much, so a test that never reads still ends.
constexpr std::size_t kEndlessCap = 64u << 20;

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Chunk sizes are written in hexadecimal: 4096 becomes "1000".
std::string to_hex(std::size_t n) {
  std::ostringstream out;
  out << std::hex << n;
  return out.str();
}

std::string reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 404: return "Not Found";
    default: return "Status";
  }
}

// SSL_write takes an int, so each call is given at most 1 MiB. False means the connection can't be
// used further, and handle() then skips its remaining writes and the TLS shutdown.
bool write_all(SSL* ssl, const char* data, std::size_t size) {
  while (size > 0) {
    const int n = SSL_write(ssl, data, static_cast<int>(std::min<std::size_t>(size, 1 << 20)));
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Result<std::unique_ptr<HttpsServer>> HttpsServer::start(const std::string& cert_pem,
                                                        const std::string& key_pem,
                                                        std::uint16_t port) {
  std::unique_ptr<HttpsServer> server(new HttpsServer());
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (ctx == nullptr) return fail("test server TLS context");
  // Stored at once, as the socket is below, so that an early return frees it through the
  // destructor.
  server->ctx_ = ctx;
  if (SSL_CTX_use_certificate_chain_file(ctx, cert_pem.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, key_pem.c_str(), SSL_FILETYPE_PEM) != 1) {
    return fail("test server certificate");
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail("test server socket");
  server->listen_fd_ = fd;
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    return fail("test server bind");
  }
  // With port 0 the system picks the port at bind, so the real number has to be read back.
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  server->port_ = ntohs(addr.sin_port);
  // Started last, because run() uses the socket and context without a lock. The raw pointer stays
  // valid when the unique_ptr moves, and the destructor joins the thread before the object goes.
  server->thread_ = std::thread([s = server.get()] { s->run(); });
  return server;
}

HttpsServer::~HttpsServer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  if (ctx_ != nullptr) SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::string HttpsServer::base_url() const {
  return "https://127.0.0.1:" + std::to_string(port_) + "/";
}

void HttpsServer::answer(const std::string& path, HttpsAnswer answer) {
  std::lock_guard lock(mutex_);
  answers_[path] = std::move(answer);
}

void HttpsServer::serve_directory(const std::string& prefix, const std::string& dir) {
  std::lock_guard lock(mutex_);
  directories_.emplace_back(prefix, dir);
}

std::vector<SeenRequest> HttpsServer::requests() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

// An exact answer wins over a directory. The first directory whose prefix matches decides: if it
// can't supply the file, the result is 404 and later directories aren't tried. With prefix
// "/files/", "/files/a.bin" leaves "a.bin", while "/files/x/a.bin" is refused for its slash. The
// result is a copy, so handle() can send it without holding the lock.
HttpsAnswer HttpsServer::lookup(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (auto it = answers_.find(path); it != answers_.end()) return it->second;
  for (const auto& [prefix, dir] : directories_) {
    if (path.rfind(prefix, 0) != 0) continue;
    const std::string rest = path.substr(prefix.size());
    if (rest.empty() || rest.find("..") != std::string::npos || rest.find('/') != std::string::npos) {
      break;
    }
    std::ifstream in(dir + "/" + rest, std::ios::binary);
    if (!in) break;
    std::ostringstream body;
    body << in.rdbuf();
    HttpsAnswer found;
    found.body = body.str();
    return found;
  }
  HttpsAnswer missing;
  missing.status = 404;
  missing.body = "not found";
  return missing;
}

void HttpsServer::run() {
  // A client that goes away while an answer is written must not end the test program: with
  // SIGPIPE blocked on this thread, such a write fails with EPIPE instead.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // The 50 ms limit lets the loop notice stop_ when no client connects.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    handle(fd);
    ::close(fd);
  }
}

// Sleeps in slices of at most 20 ms so that a long stall doesn't hold up the destructor's join.
void HttpsServer::pause(std::chrono::milliseconds duration) const {
  const auto until = std::chrono::steady_clock::now() + duration;
  while (!stop_) {
    const auto left = until - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(20)));
  }
}

void HttpsServer::handle(int fd) {
  pause(handshake_stall_.load());
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
  SSL_set_fd(ssl, fd);
  // A receive that gets nothing for five seconds fails, so a silent client can't hold the only
  // thread for good.
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  if (SSL_accept(ssl) != 1) {  // e.g. the client refused our certificate
    SSL_free(ssl);
    // OpenSSL keeps its error queue per thread, so it is emptied before this thread takes the next
    // connection.
    ERR_clear_error();
    return;
  }
  std::string head;
  char buffer[4096];
  // The whole head is searched each time because the blank line may be split between two reads.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxRequestHead) {
    const int n = SSL_read(ssl, buffer, sizeof buffer);
    if (n <= 0) break;
    head.append(buffer, static_cast<std::size_t>(n));
  }
  SeenRequest request;
  std::istringstream lines(head);
  std::string line;
  std::getline(lines, line);
  {
    std::istringstream first(line);
    first >> request.method >> request.path;
  }
  // getline removes only the "\n", so the blank line that ends the head arrives as "\r".
  while (std::getline(lines, line) && line != "\r" && !line.empty()) {
    if (line.back() == '\r') line.pop_back();
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    request.headers.emplace_back(lower(line.substr(0, colon)), value);
  }
  {
    // Recorded before the reply, so requests() shows a request even while its answer is stalled.
    // The lock must be released here, since lookup() takes the same non-recursive mutex.
    std::lock_guard lock(mutex_);
    seen_.push_back(request);
  }
  const HttpsAnswer answer = lookup(request.path);
  pause(answer.head_stall);
  std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " + reason(answer.status) + "\r\n";
  for (const auto& [name, value] : answer.headers) out += name + ": " + value + "\r\n";
  // Trailers need chunked framing. Otherwise an endless answer carries no length and its body ends
  // with the connection, and any other answer states its length.
  const bool chunked = !answer.trailers.empty();
  if (chunked) {
    out += "Transfer-Encoding: chunked\r\n";
  } else if (!answer.endless) {
    out += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
  }
  out += "Connection: close\r\n\r\n";
  bool alive = write_all(ssl, out.data(), out.size());
  if (alive) pause(answer.stall);
  // For piece 0 the step is one more than the body size, which sends everything in one pass and is
  // never zero. A 10-byte body with piece 4 goes out as 4, 4 and 2 bytes.
  const std::size_t piece = answer.piece == 0 ? answer.body.size() + 1 : answer.piece;
  for (std::size_t at = 0; alive && at < answer.body.size() && !stop_; at += piece) {
    const std::size_t size = std::min(piece, answer.body.size() - at);
    std::string chunk(answer.body, at, size);
    if (chunked) chunk = to_hex(size) + "\r\n" + chunk + "\r\n";
    alive = write_all(ssl, chunk.data(), chunk.size());
  }
  if (chunked && alive) {
    // A zero-size chunk ends the body; the trailer fields and a blank line follow it.
    std::string end = "0\r\n";
    for (const auto& [name, value] : answer.trailers) end += name + ": " + value + "\r\n";
    end += "\r\n";
    alive = write_all(ssl, end.data(), end.size());
  }
  if (answer.endless) {
    const std::string filler(64 * 1024, 'x');
    // The cap counts filler only: 1024 writes of 64 KiB.
    for (std::size_t sent = 0; alive && !stop_ && sent < kEndlessCap; sent += filler.size()) {
      alive = write_all(ssl, filler.data(), filler.size());
    }
  }
  // Sends the TLS close notice, which tells the client that the data ended on purpose, and doesn't
  // wait for the reply. The descriptor stays open for run() to close.
  if (alive) SSL_shutdown(ssl);
  SSL_free(ssl);
  ERR_clear_error();
}

Result<TestPki> make_test_pki(const std::string& dir) {
  // The values follow the field order of TestPki, and the names must match the files that the
  // commands below write.
  TestPki pki{dir + "/ca.pem", dir + "/server.pem", dir + "/server.key", dir + "/rogue.pem",
              dir + "/rogue.key"};
  const std::string q = " >/dev/null 2>&1";
  const std::string ext = dir + "/san.ext";
  {
    // The inner scope closes the file, so its text is on disk before openssl reads it.
    std::ofstream out(ext);
    out << "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n";
  }
  // Builds the command text only: a new key and signing request, then a certificate signed by the
  // given CA with the address extension added.
  auto issue = [&](const std::string& name, const std::string& ca_key, const std::string& ca_cert,
                   const std::string& key, const std::string& cert) {
    return "openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + key +
           " -subj /CN=127.0.0.1 -out " + dir + "/" + name + ".csr" + q + " && openssl x509 -req -in " +
           dir + "/" + name + ".csr -CA " + ca_cert + " -CAkey " + ca_key +
           " -CAcreateserial -days 2 -extfile " + ext + " -out " + cert + q;
  };
  auto ca = [&](const std::string& name) {
    return "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + dir +
           "/" + name + ".key -subj /CN=" + name + " -days 2 -out " + dir + "/" + name + ".pem" + q;
  };
  // Both CAs come first because the later commands sign with their keys; "&&" stops at the first
  // failure and passes its status on.
  const std::string script = ca("ca") + " && " + ca("rogue-ca") + " && " +
                             issue("server", dir + "/ca.key", pki.ca_cert, pki.server_key,
                                   pki.server_cert) +
                             " && " +
                             issue("rogue", dir + "/rogue-ca.key", dir + "/rogue-ca.pem",
                                   pki.rogue_key, pki.rogue_cert);
  if (std::system(script.c_str()) != 0) return fail("openssl could not make the test certificates");
  return pki;
}

}  // namespace kq::testing
