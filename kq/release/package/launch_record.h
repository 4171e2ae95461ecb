// The launch record a release carries as rookmarle-client.json: where its realm server is and
// which certificate it answers with, the release's public content document, and the login
// policy of the rookmarle service with its trust mode. Pure checks over bytes and records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/json/codec.h"

namespace kq::release::package {

inline constexpr std::string_view kLaunchSchema = "velquor.v4.rookmarle-client/1";
inline constexpr std::string_view kPolicySchema = "velquor.v4.rookmarle-policy/1";

// The platform's own trust: no CA certificate is pinned.
struct PlatformTrust {
  friend bool operator==(const PlatformTrust&, const PlatformTrust&) = default;
};

// An isolated CA: the release carries rookmarle-ca.der, pinned by its SHA-256.
struct IsolatedCaTrust {
  std::string sha256;
  friend bool operator==(const IsolatedCaTrust&, const IsolatedCaTrust&) = default;
};

// Tagged by the member `mode`: "platform" or "isolated-ca".
using Trust = std::variant<PlatformTrust, IsolatedCaTrust>;

struct Policy {
  std::string schema;
  std::string issuer;
  std::string tenant;
  std::string client_id;
  Trust trust;
  friend bool operator==(const Policy&, const Policy&) = default;
};

struct Launch {
  std::string schema;
  Policy provider;
  std::uint64_t world = 0;
  std::string address;      // "a.b.c.d:port" or "[ipv6]:port"
  std::string server_name;  // TLS server name, 1 to 253 bytes
  std::string certificate;  // relative path of the realm server's certificate (DER)
  std::string certificate_sha256;
  std::string content;  // relative path of the public content document
  std::string content_identity;
  std::uint16_t profile = 0;
  bool support_reports = false;
  friend bool operator==(const Launch&, const Launch&) = default;
};

// Reads and checks a launch record. Texts, in the order they are tested: "public launch shape"
// (any reading error), the policy's own, "public launch identity" (schema, world, profile,
// address, server name), "public digest grammar" (certificate pin, content identity).
Result<Launch> validate_launch(ByteView bytes);

// The login policy's rules: "public issuer grammar" when the issuer lacks "https://", then
// "public policy grammar" for the schema, the issuer host, the tenant or the client id, and
// "public digest grammar" for an isolated CA's pin.
Status validate_policy(const Policy& policy);

// The CA certificate bytes of an isolated-ca policy against its pin: "public CA policy
// mismatch" when they are empty or hash to another digest.
Status check_ca_policy(const Policy& policy, ByteView ca_bytes);

}  // namespace kq::release::package

namespace kq::json {

template <>
struct Fields<release::package::PlatformTrust> {
  static constexpr std::string_view name = "PlatformTrust";
  static constexpr auto list = FieldList{};
  // Members beside the mode are read and ignored.
  static constexpr bool ignore_unknown = true;
};

template <>
struct Fields<release::package::IsolatedCaTrust> {
  using T = release::package::IsolatedCaTrust;
  static constexpr std::string_view name = "IsolatedCaTrust";
  static constexpr auto list = FieldList{field("sha256", &T::sha256)};
};

template <>
struct Tagged<release::package::Trust> {
  static constexpr std::string_view name = "Trust";
  static constexpr std::string_view tag = "mode";
  static constexpr std::array<std::string_view, 2> variants = {"platform", "isolated-ca"};
};

template <>
struct Fields<release::package::Policy> {
  using T = release::package::Policy;
  static constexpr std::string_view name = "Policy";
  static constexpr auto list =
      FieldList{field("schema", &T::schema), field("issuer", &T::issuer),
                 field("tenant", &T::tenant), field("client_id", &T::client_id),
                 field("trust", &T::trust)};
};

template <>
struct Fields<release::package::Launch> {
  using T = release::package::Launch;
  static constexpr std::string_view name = "Launch";
  static constexpr auto list = FieldList{
      field("schema", &T::schema),
      field("provider", &T::provider),
      field("world", &T::world),
      field("address", &T::address),
      field("server_name", &T::server_name),
      field("certificate", &T::certificate),
      field("certificate_sha256", &T::certificate_sha256),
      field("content", &T::content),
      field("content_identity", &T::content_identity),
      field("profile", &T::profile),
      field("support_reports", &T::support_reports)};
};

}  // namespace kq::json
