// One GET of one role document of the release repository over HTTPS.
//
// Each download builds its own libcurl handle: no proxy (the environment's proxy variables are
// ignored), no redirects, HTTPS only, certificate and host verification always on, a 5 s connect
// timeout (TCP and TLS handshake), a 15 s read timeout, a 900 s total timeout, and a 1 MiB body
// bound applied before a piece that would cross it is kept. The read timeout is "no byte for
// 15 s" at the socket: it counts from the last byte the connection received, TLS handshake
// included. The download blocks its caller; the cancellation flag is read before it starts and
// at every piece of body that arrives.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "kq/base/bytes.h"

namespace kq::release::trust {

inline constexpr std::size_t kMetadataDocumentBound = 1'048'576;

// Where the client takes its TLS trust anchors from. Production code uses the default: the
// system's certificate store. Tests name a CA file of their own; nothing read from the
// environment or a setting can fill this in, and no value of it turns verification off.
struct TlsAnchors {
  std::string ca_file;  // empty: the system store
};

// The download's time bounds. Production code uses the defaults; tests pass shorter ones so that
// they need not wait as long. Nothing read from the environment or a setting fills this in.
struct DownloadTimeouts {
  std::chrono::milliseconds connect{5'000};
  std::chrono::milliseconds read{15'000};  // no byte received for this long
  std::chrono::milliseconds total{900'000};
};

struct DownloadedBody {
  Bytes bytes;
};
// Status 404: the repository has no such document.
struct DocumentNotFound {
  std::string role;
  std::uint32_t version = 0;  // 0: none requested
};
// Any other outcome; its cause is not reported further.
struct TransportFailure {};

using DownloadOutcome = std::variant<DownloadedBody, DocumentNotFound, TransportFailure>;

// "2.root.json" for version 2, "timestamp.json" for none (0).
std::string metadata_file_name(std::string_view role, std::uint32_t version);

// Downloads `repository_base` + "metadata/" + the file name with `Accept-Encoding: identity`.
DownloadOutcome start_metadata_download(std::string_view repository_base,
                                        const std::atomic<bool>& cancelled, std::string_view role,
                                        std::uint32_t version, const TlsAnchors& anchors = {},
                                        const DownloadTimeouts& timeouts = {});

}  // namespace kq::release::trust
