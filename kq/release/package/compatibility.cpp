#include "kq/release/package/compatibility.h"

#include <variant>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/platform/public_file.h"
#include "kq/platform/random.h"
#include "kq/release/package/public_package.h"
#include "kq/protocol/compatibility.h"
#include "kq/protocol/realm_message.h"
#include "kq/transport/quic_support.h"
#include "kq/transport/realm_connect.h"
#include "kq/transport/realm_frame.h"
#include "kq/transport/socket_address.h"

namespace kq::release::package {
namespace {

constexpr std::string_view kCloseReason = "compatibility complete";
constexpr const char* kDeadline = "realm compatibility deadline";
constexpr const char* kUnavailable = "realm unavailable";
constexpr const char* kReply = "realm compatibility reply";

// A failed step keeps the transport's deadline error, so that the exchange is abandoned; any
// other failure becomes the step's own text.
Status step(Status status, const char* text) {
  if (status || transport::deadline_expired(status.error())) return status;
  return fail(text);
}

template <class T>
Result<T> step(Result<T> result, const char* text) {
  if (result || transport::deadline_expired(result.error())) return result;
  return fail(text);
}

// Steps 4 to 9: the conversation on the established connection.
Status converse(transport::Connection& connection, std::uint64_t nonce, const Manifest& manifest,
                transport::Deadline deadline) {
  auto stream = KQ_TRY(step(transport::open_bidi(connection, deadline), kUnavailable));
  protocol::RealmMessage request{protocol::CompatibilityMessage::request(nonce)};
  KQ_TRY(step(transport::write_realm_frame(stream.send, request, deadline), kUnavailable));
  KQ_TRY(step(stream.send.finish(deadline), kUnavailable));
  auto received = KQ_TRY(step(transport::read_realm_frame(stream.recv, deadline), kReply));

  protocol::CompatibilityTuple tuple;
  tuple.world = manifest.world;
  tuple.realm_namespace = KQ_TRY(parse_sha256_hex(manifest.realm_namespace));
  tuple.content_identity = KQ_TRY(parse_sha256_hex(manifest.content_identity));
  tuple.wire = manifest.wire;
  tuple.profile = manifest.profile;
  const auto expected = protocol::CompatibilityMessage::reply(nonce, tuple);

  // Only the version-8 compatibility variant can match; the message's equality compares kind,
  // nonce, status and all five tuple values.
  const auto* got = std::get_if<protocol::CompatibilityMessage>(&received);
  if (got == nullptr || !(*got == expected)) return fail("realm incompatible or unavailable");
  return ok();
}

}  // namespace

std::uint64_t nonce_from_bytes(const std::array<std::uint8_t, 8>& bytes) {
  std::uint64_t nonce = 0;
  for (int i = 7; i >= 0; --i) nonce = nonce << 8 | bytes[static_cast<std::size_t>(i)];
  return nonce == 0 ? 1 : nonce;
}

Result<std::uint64_t> draw_compatibility_nonce() {
  std::array<std::uint8_t, 8> bytes{};
  if (!platform::fill_random(bytes)) return fail("compatibility randomness");
  return nonce_from_bytes(bytes);
}

Status check_realm_compatibility(const std::filesystem::path& release_dir,
                                 const Manifest& manifest) {
  const PublicPackage loaded = KQ_TRY(load_public_package(release_dir / manifest.launch, &manifest));
  const RealmTarget target{loaded.launch.address, loaded.launch.server_name,
                           loaded.certificate_path, loaded.launch.certificate_sha256};
  return probe_realm_compatibility(target, manifest);
}

Status probe_realm_compatibility(const RealmTarget& target, const Manifest& manifest) {
  auto nonce = KQ_TRY(draw_compatibility_nonce());
  transport::ensure_tls_provider();
  return exchange_compatibility(target, nonce, manifest,
                                transport::Clock::now() + kCompatibilityDeadline);
}

Status exchange_compatibility(const RealmTarget& target, std::uint64_t nonce,
                              const Manifest& manifest, transport::Deadline deadline) {
  // The certificate is read again here; the bytes must still be the ones the launch record
  // pinned, or a file swapped since the package was loaded would decide whom we trust.
  Bytes certificate = KQ_TRY(platform::read_public_file(target.certificate_path, kCertificateBound));
  Digest pin = KQ_TRY(parse_sha256_hex(target.certificate_sha256));
  if (sha256_digest(certificate) != pin) return fail("public transport pin");
  if (transport::Clock::now() >= deadline) return fail(kDeadline);

  auto address = transport::parse_socket_address(target.address);
  if (!address) return fail("realm address");

  auto link = transport::connect_realm(certificate, *address, target.server_name, deadline);
  if (!link) return fail(transport::deadline_expired(link.error()) ? kDeadline : kUnavailable);

  Status outcome = converse(*link->connection, nonce, manifest, deadline);
  // Past the deadline the exchange is abandoned where it stands: the link goes without a close.
  if (!outcome && transport::deadline_expired(outcome.error())) return fail(kDeadline);

  link->connection->close(0, kCloseReason);
  if (!link->endpoint->wait_idle(deadline)) return fail(kDeadline);
  return outcome;
}

}  // namespace kq::release::package
