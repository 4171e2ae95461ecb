/*
 * Checks a launch record and its login policy in a fixed order, so input with several faults gets
 * the text of the first test it fails. validate_launch turns the bytes into a Launch, hands its
 * provider to validate_policy and only then tests its own fields. check_ca_policy stands apart:
 * neither of the others calls it, so a record that passes them says nothing yet about the CA's
 * bytes.
 */
#include "kq/release/package/launch_record.h"

#include <algorithm>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/transport/socket_address.h"

namespace kq::release::package {
namespace {

constexpr std::string_view kHttps = "https://";

// Compares byte ranges without the locale; a byte above 0x7f falls outside both ranges whether
// char is signed or not.
bool lower_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Labels of 1 to 63 bytes of a-z, 0-9 and "-", separated by single full stops, no label
// beginning or ending with "-".
bool valid_host(std::string_view host) {
  if (host.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = host.find('.', start);
    const std::string_view label =
        host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty() || label.size() > 63) return false;
    if (label.front() == '-' || label.back() == '-') return false;
    if (!std::ranges::all_of(label, [](char c) { return lower_or_digit(c) || c == '-'; })) {
      return false;
    }
    if (dot == std::string_view::npos) return true;
    // After a trailing full stop start equals host.size(), so the next label is empty and the host
    // is refused: "a." gives "a", then "".
    start = dot + 1;
  }
}

bool valid_tenant(std::string_view tenant) {
  if (tenant.empty() || tenant.size() > 32) return false;
  if (tenant.front() < 'a' || tenant.front() > 'z') return false;
  return std::ranges::all_of(tenant,
                             [](char c) { return lower_or_digit(c) || c == '_' || c == '-'; });
}

bool valid_client_id(std::string_view id) {
  if (id.empty() || id.size() > 128) return false;
  return std::ranges::all_of(id, [](char c) {
    return lower_or_digit(c) || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' || c == '_' ||
           c == '~';
  });
}

}  // namespace

Status validate_policy(const Policy& policy) {
  if (!policy.issuer.starts_with(kHttps)) return fail("public issuer grammar");
  if (policy.schema != kPolicySchema) return fail("public policy grammar");
  if (policy.issuer.size() > 512 || policy.issuer.size() == kHttps.size()) {
    return fail("public policy grammar");
  }
  if (!valid_host(std::string_view(policy.issuer).substr(kHttps.size()))) {
    return fail("public policy grammar");
  }
  if (!valid_tenant(policy.tenant)) return fail("public policy grammar");
  if (!valid_client_id(policy.client_id)) return fail("public policy grammar");
  if (const auto* ca = std::get_if<IsolatedCaTrust>(&policy.trust)) {
    KQ_TRY(parse_public_digest(ca->sha256));
  }
  return ok();
}

Result<Launch> validate_launch(ByteView bytes) {
  auto read = json::read<Launch>(as_text(bytes));
  if (!read) return fail("public launch shape");
  Launch launch = std::move(*read);
  KQ_TRY(validate_policy(launch.provider));
  if (launch.schema != kLaunchSchema || launch.world == 0 || launch.profile != 5) {
    return fail("public launch identity");
  }
  if (!transport::parse_socket_address(launch.address)) return fail("public launch identity");
  if (launch.server_name.empty() || launch.server_name.size() > 253) {
    return fail("public launch identity");
  }
  KQ_TRY(parse_public_digest(launch.certificate_sha256));
  KQ_TRY(parse_public_digest(launch.content_identity));
  return launch;
}

Status check_ca_policy(const Policy& policy, ByteView ca_bytes) {
  const auto* ca = std::get_if<IsolatedCaTrust>(&policy.trust);
  // A platform policy is refused as well, since it has no pin to compare with. Empty bytes are
  // refused before the pin is parsed, so a malformed pin shows its digest text only when there are
  // bytes to check.
  if (ca == nullptr || ca_bytes.empty()) return fail("public CA policy mismatch");
  const Digest pin = KQ_TRY(parse_public_digest(ca->sha256));
  if (sha256_digest(ca_bytes) != pin) return fail("public CA policy mismatch");
  return ok();
}

}  // namespace kq::release::package
