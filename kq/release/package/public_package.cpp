#include "kq/release/package/public_package.h"

#include <system_error>
#include <vector>

#include "kq/base/hex.h"
#include "kq/platform/file_ops.h"
#include "kq/platform/public_file.h"

namespace kq::release::package {
namespace {

namespace fs = std::filesystem;

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The plain-name components of a relative path text, or nothing when one of them is not.
std::optional<std::vector<std::string_view>> plain_components(std::string_view text) {
  if (text.empty() || is_separator(text.front())) return std::nullopt;
  const bool drive = text.size() >= 2 && text[1] == ':' &&
                     ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'));
  if (drive) return std::nullopt;
  std::vector<std::string_view> components;
  bool first = true;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && !is_separator(text[end])) ++end;
    const std::string_view component = text.substr(start, end - start);
    if (component == "..") return std::nullopt;
    if (component == "." && first) return std::nullopt;
    if (!component.empty() && component != ".") components.push_back(component);
    first = false;
    start = end + 1;
  }
  if (components.empty()) return std::nullopt;
  return components;
}

// Whether `path` is `root` or lies below it, compared component by component.
bool lies_within(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator of the root
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

Result<fs::path> canonical_path(const fs::path& path) {
  std::error_code error;
  fs::path resolved = fs::canonical(path, error);
  if (error) return fail("canonical path");
  return resolved;
}

}  // namespace

Result<fs::path> resolve_package_path(const fs::path& root, std::string_view relative) {
  const auto components = plain_components(relative);
  if (!components) return fail("public package path");
  fs::path joined = root;
  for (std::string_view component : *components) joined /= component;
  KQ_TRY(platform::check_public_path(joined));
  auto resolved = canonical_path(joined);
  if (!resolved) return fail("public package file unavailable");
  if (!lies_within(*resolved, root)) return fail("public package escape");
  // The resolved entry may be anything but a directory; whoever reads it tests its kind.
  auto info = platform::path_info(*resolved, /*follow_links=*/true);
  if (!info || info->kind == platform::FileKind::directory) return fail("public package escape");
  return resolved;
}

Result<PublicPackage> load_public_package(const fs::path& launch_path) {
  KQ_TRY(platform::check_public_path(launch_path));
  const Bytes record = KQ_TRY(platform::read_public_file(launch_path, kLaunchRecordBound));
  PublicPackage package;
  package.launch = KQ_TRY(validate_launch(record));

  const fs::path parent = launch_path.parent_path();
  if (parent.empty()) return fail("public package root");
  auto root = canonical_path(parent);
  if (!root) return fail("public package root");

  package.certificate_path = KQ_TRY(resolve_package_path(*root, package.launch.certificate));
  const Bytes certificate =
      KQ_TRY(platform::read_public_file(package.certificate_path, kCertificateBound));
  const Digest pin = KQ_TRY(parse_public_digest(package.launch.certificate_sha256));
  if (sha256_digest(certificate) != pin) return fail("public transport pin");

  package.content_path = KQ_TRY(resolve_package_path(*root, package.launch.content));

  if (std::holds_alternative<IsolatedCaTrust>(package.launch.provider.trust)) {
    fs::path ca_path = KQ_TRY(resolve_package_path(*root, kCaFileName));
    const Bytes ca = KQ_TRY(platform::read_public_file(ca_path, kCertificateBound));
    KQ_TRY(check_ca_policy(package.launch.provider, ca));
    package.ca_path = std::move(ca_path);
  }
  return package;
}

Digest derive_realm_identity(const Policy& policy, std::uint64_t world) {
  static constexpr std::string_view kPrefix = "velquor.v4.rookmarle-realm/1";
  Bytes input = to_bytes(kPrefix);
  input.push_back(0);
  const auto append_le = [&](std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) input.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  for (const std::string& text : {policy.issuer, policy.tenant}) {
    append_le(text.size(), 2);
    input.insert(input.end(), text.begin(), text.end());
  }
  append_le(world, 8);
  return sha256_digest(input);
}

}  // namespace kq::release::package
