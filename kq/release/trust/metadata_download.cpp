#include "kq/release/trust/metadata_download.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>

namespace kq::release::trust {
namespace {

constexpr long kConnectTimeoutMs = 5'000;
constexpr auto kReadTimeout = std::chrono::seconds(15);
constexpr long kTotalTimeoutMs = 900'000;

using Clock = std::chrono::steady_clock;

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
  Clock::time_point last_activity = Clock::now();
};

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
  t.last_activity = Clock::now();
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
  t.last_activity = Clock::now();
  if (t.verdict != Verdict::body || t.cancelled->load() ||
      t.body.size() + n > kMetadataDocumentBound) {
    t.verdict = Verdict::failed;
    return 0;  // ends the transfer
  }
  t.body.insert(t.body.end(), data, data + n);
  return n;
}

// Called by libcurl at least once a second, also while nothing arrives: enforces the read
// timeout as "no byte for 15 seconds".
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  return Clock::now() - t.last_activity > kReadTimeout ? 1 : 0;
}

struct HandleDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

bool init_curl() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ok;
}

// The client of one download, with every setting the download relies on.
std::unique_ptr<CURL, HandleDeleter> build_metadata_client(const TlsAnchors& anchors) {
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
      curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, kTotalTimeoutMs) == CURLE_OK &&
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
                                        std::uint32_t version, const TlsAnchors& anchors) {
  if (cancelled.load()) return TransportFailure{};
  const std::string file = metadata_file_name(role, version);
  if (!is_role(role)) return TransportFailure{};
  auto client = build_metadata_client(anchors);
  if (!client) return TransportFailure{};
  std::string url(repository_base);
  url += "metadata/";
  url += file;

  Transfer t;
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
                   curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t) == CURLE_OK;
  if (!set) return TransportFailure{};
  t.last_activity = Clock::now();
  const CURLcode code = curl_easy_perform(c);
  if (t.verdict == Verdict::not_found) return DocumentNotFound{std::string(role), version};
  if (code != CURLE_OK || t.verdict != Verdict::body) return TransportFailure{};
  return DownloadedBody{std::move(t.body)};
}

}  // namespace kq::release::trust
