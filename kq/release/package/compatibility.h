// The realm compatibility exchange: one QUIC connection to the realm server, one request that
// carries a fresh nonce, one reply that must echo the nonce and carry exactly the tuple the
// release's package manifest declares. One attempt, no retry, nothing written to disk.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "kq/base/error.h"
#include "kq/release/records/package_manifest.h"
#include "kq/transport/clock.h"

namespace kq::release::package {

// The whole exchange, from reading the certificate to the drained close, gets this long.
inline constexpr std::chrono::seconds kCompatibilityDeadline{5};

// What the exchange takes from the release's loaded launch record.
struct RealmTarget {
  std::string address;       // "a.b.c.d:port" or "[ipv6]:port"
  std::string server_name;   // TLS server name: name check and server name indication
  std::filesystem::path certificate_path;  // the transport certificate (DER), the only anchor
  std::string certificate_sha256;          // the launch record's pin of that file
};

// The nonce that 8 random bytes spell, read little-endian; 0 becomes 1, since the realm wire
// refuses a zero nonce in either direction.
std::uint64_t nonce_from_bytes(const std::array<std::uint8_t, 8>& bytes);

// A fresh nonce from the operating system's random source, or "compatibility randomness".
Result<std::uint64_t> draw_compatibility_nonce();

// The whole probe for a verified release directory: loads its public package from the launch
// record the manifest names (that loader's texts pass unchanged), then probes the realm server
// the record names, trusting only the record's pinned transport certificate.
Status check_realm_compatibility(const std::filesystem::path& release_dir,
                                 const Manifest& manifest);

// Draws the nonce, makes sure TLS has its cryptographic provider, and runs the exchange under
// a deadline of kCompatibilityDeadline from now ("realm compatibility deadline").
Status probe_realm_compatibility(const RealmTarget& target, const Manifest& manifest);

// The exchange itself, abandoned (everything released at once, no close sent) when
// `deadline` comes first. Its texts: the certificate read's own, "public transport pin",
// "realm address", "realm unavailable", "realm compatibility reply", "public digest grammar",
// "realm incompatible or unavailable", "realm compatibility deadline".
Status exchange_compatibility(const RealmTarget& target, std::uint64_t nonce,
                              const Manifest& manifest, transport::Deadline deadline);

}  // namespace kq::release::package
