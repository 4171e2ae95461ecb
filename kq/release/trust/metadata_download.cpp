#include "kq/release/trust/metadata_download.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kq::release::trust {
namespace {

using std::chrono::milliseconds;

bool is_role(std::string_view role) {
  return role == "root" || role == "timestamp" || role == "snapshot" || role == "targets";
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

enum class Verdict { pending, body, not_found, failed };

// What the callbacks of one transfer share.
struct Transfer {
  CURL* handle = nullptr;
  const std::atomic<bool>* cancelled = nullptr;
  Bytes body;
  Verdict verdict = Verdict::pending;
  bool have_encoding = false;   // the first content-encoding of the current response head
  std::string encoding;
  std::vector<curl_socket_t> sockets;  // the transfer's open sockets
};

// How long the connection has received no byte, from the kernel's own record of the last
// data segment (which counts from the connection's establishment until the first one). Nothing
// before a connection is established: the connect timeout bounds that phase. With several
// connection attempts open at once, the most recent reception counts.
std::optional<milliseconds> silence(const Transfer& t) {
  std::optional<milliseconds> shortest;
  for (const curl_socket_t fd : t.sockets) {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 || info.tcpi_state != TCP_ESTABLISHED) {
      continue;
    }
    const milliseconds quiet(info.tcpi_last_data_recv);
    if (!shortest || quiet < *shortest) shortest = quiet;
  }
  return shortest;
}

int on_socket_open(void* user, curl_socket_t fd, curlsocktype purpose) {
  if (purpose == CURLSOCKTYPE_IPCXN) static_cast<Transfer*>(user)->sockets.push_back(fd);
  return CURL_SOCKOPT_OK;
}

int on_socket_close(void* user, curl_socket_t fd) {
  auto& sockets = static_cast<Transfer*>(user)->sockets;
  sockets.erase(std::remove(sockets.begin(), sockets.end(), fd), sockets.end());
  return ::close(fd);
}

// Decides on the response head once it is complete: 404 ends the transfer before the body,
// 200 goes on only with no content-encoding or exactly "identity", anything else fails.
bool judge_head(Transfer& t) {
  long status = 0;
  curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 100 && status < 200) {  // an interim head; the real one follows
    t.have_encoding = false;
    return true;
  }
  if (status == 404) {
    t.verdict = Verdict::not_found;
    return false;
  }
  if (status != 200 || (t.have_encoding && t.encoding != "identity")) {
    t.verdict = Verdict::failed;
    return false;
  }
  t.verdict = Verdict::body;
  return true;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // Once the final head has been judged, header lines are trailer fields: they are ignored.
  if (t.verdict != Verdict::pending) return n;
  const std::string_view line(data, n);
  if (line == "\r\n" || line == "\n") return judge_head(t) ? n : 0;
  if (line.starts_with("HTTP/")) {  // a new response head starts
    t.have_encoding = false;
    t.encoding.clear();
    return n;
  }
  const auto colon = line.find(':');
  if (colon != std::string_view::npos && !t.have_encoding &&
      equals_ignoring_case(trim(line.substr(0, colon)), "content-encoding")) {
    t.have_encoding = true;
    t.encoding = std::string(trim(line.substr(colon + 1)));
  }
  return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (t.verdict != Verdict::body || t.cancelled->load() ||
      t.body.size() + n > kMetadataDocumentBound) {
    t.verdict = Verdict::failed;
    return 0;  // ends the transfer
  }
  t.body.insert(t.body.end(), data, data + n);
  return n;
}

struct HandleDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

bool init_curl() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ok;
}

// Runs the transfer to its end, or ends it once the connection has received no byte for the
// read timeout: libcurl's own timers keep the connect and total bounds, and the wait between
// its steps is cut short so that the silence is looked at when it would reach the bound.
CURLcode perform(CURL* handle, Transfer& t, milliseconds read_timeout) {
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!multi || curl_multi_add_handle(multi.get(), handle) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_OK;
  for (int running = 1;;) {
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int left = 0;
      const CURLMsg* message = curl_multi_info_read(multi.get(), &left);
      result = message != nullptr && message->msg == CURLMSG_DONE ? message->data.result : CURLE_FAILED_INIT;
      break;
    }
    milliseconds wait(1'000);
    if (const auto quiet = silence(t)) {
      if (*quiet >= read_timeout) {
        result = CURLE_OPERATION_TIMEDOUT;
        break;
      }
      wait = std::min(wait, read_timeout - *quiet);
    }
    if (curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
  }
  curl_multi_remove_handle(multi.get(), handle);
  return result;
}

// The client of one download, with every setting the download relies on.
std::unique_ptr<CURL, HandleDeleter> build_metadata_client(const TlsAnchors& anchors,
                                                           const DownloadTimeouts& timeouts) {
  if (!init_curl()) return nullptr;
  std::unique_ptr<CURL, HandleDeleter> h(curl_easy_init());
  if (!h) return nullptr;
  CURL* c = h.get();
  const bool set =
      curl_easy_setopt(c, CURLOPT_PROXY, "") == CURLE_OK &&  // "" also overrides *_proxy variables
      curl_easy_setopt(c, CURLOPT_NOPROXY, "*") == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count())) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeouts.total.count())) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L) == CURLE_OK &&
      (anchors.ca_file.empty() ||
       curl_easy_setopt(c, CURLOPT_CAINFO, anchors.ca_file.c_str()) == CURLE_OK);
  return set ? std::move(h) : nullptr;
}

}  // namespace

std::string metadata_file_name(std::string_view role, std::uint32_t version) {
  std::string name;
  if (version != 0) {
    name = std::to_string(version);
    name += '.';
  }
  name += role;
  name += ".json";
  return name;
}

DownloadOutcome start_metadata_download(std::string_view repository_base,
                                        const std::atomic<bool>& cancelled, std::string_view role,
                                        std::uint32_t version, const TlsAnchors& anchors,
                                        const DownloadTimeouts& timeouts) {
  if (cancelled.load()) return TransportFailure{};
  const std::string file = metadata_file_name(role, version);
  if (!is_role(role)) return TransportFailure{};
  // Declared before the client, which may still close a socket through it when it goes.
  Transfer t;
  auto client = build_metadata_client(anchors, timeouts);
  if (!client) return TransportFailure{};
  std::string url(repository_base);
  url += "metadata/";
  url += file;

  t.handle = client.get();
  t.cancelled = &cancelled;
  std::unique_ptr<curl_slist, ListDeleter> headers(
      curl_slist_append(nullptr, "Accept-Encoding: identity"));
  if (!headers) return TransportFailure{};
  CURL* c = client.get();
  const bool set = curl_easy_setopt(c, CURLOPT_URL, url.c_str()) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_HEADERDATA, &t) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_WRITEDATA, &t) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, on_socket_open) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_SOCKOPTDATA, &t) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, on_socket_close) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, &t) == CURLE_OK;
  if (!set) return TransportFailure{};
  const CURLcode code = perform(c, t, timeouts.read);
  if (t.verdict == Verdict::not_found) return DocumentNotFound{std::string(role), version};
  if (code != CURLE_OK || t.verdict != Verdict::body) return TransportFailure{};
  return DownloadedBody{std::move(t.body)};
}

}  // namespace kq::release::trust
