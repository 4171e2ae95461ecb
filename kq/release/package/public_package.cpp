#include "kq/release/package/public_package.h"

#include <system_error>
#include <vector>

#include "kq/base/hex.h"
#include "kq/platform/file_tree.h"
#include "kq/platform/held_root.h"
#include "kq/platform/public_file.h"

namespace kq::release::package {
namespace {

namespace fs = std::filesystem;
using platform::lies_within;

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The plain-name components of a relative path text, or nothing when one of them is not. A
// text holding a NUL byte names no file: the system would read it only up to the NUL.
std::optional<std::vector<std::string_view>> plain_components(std::string_view text) {
  if (text.empty() || is_separator(text.front()) || platform::holds_nul(text)) return std::nullopt;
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

// A package root of `tree` resolved once: held for resolving paths below it with the link rule,
// and, when a clean walk reaches it, for walking the path tests of those paths from it instead
// of from "/".
struct PackageRoot {
  const platform::FileTree& tree;
  platform::HeldRoot resolved;
  platform::TreeDirectory walked;

  const fs::path& path() const { return walked.path; }  // as the caller names it (canonical)
};

Result<PackageRoot> hold_package_root(const platform::FileTree& tree, const fs::path& root) {
  auto resolved = tree.hold_root(root);
  if (!resolved) return fail("public package root");
  return PackageRoot{tree, std::move(*resolved), tree.hold_directory(root)};
}

Result<Bytes> read_public_file_below(const PackageRoot& root, const fs::path& path,
                                     std::uint64_t bound) {
  return root.tree.read_public_file(root.walked, path, bound);
}

Result<fs::path> resolve_below(const PackageRoot& root, std::string_view relative) {
  const auto components = plain_components(relative);
  if (!components) return fail("public package path");
  std::string joined;
  for (std::string_view component : *components) {
    if (!joined.empty()) joined += '/';
    joined += component;
  }
  KQ_TRY(root.tree.check_public_path(root.walked, joined));
  const platform::TreeEntry entry =
      root.tree.open_beneath(root.resolved, joined, platform::BeneathAccess::path_only);
  if (entry.error != 0) return fail("public package file unavailable");
  if (entry.outside || !lies_within(entry.canonical, root.path())) {
    return fail("public package escape");
  }
  // The resolved entry may be anything but a directory; whoever reads it tests its kind.
  auto info = platform::tree_file_info(entry.file);
  if (!info || info->kind == platform::FileKind::directory) return fail("public package escape");
  return entry.canonical;
}

}  // namespace

Result<fs::path> resolve_package_path(const fs::path& root, std::string_view relative) {
  if (!plain_components(relative)) return fail("public package path");
  auto held = hold_package_root(platform::disk_tree(), root);
  if (!held) {
    // Nothing below a root that cannot be resolved can be: after the path test, it is missing.
    KQ_TRY(platform::check_public_path(root / relative));
    return fail("public package file unavailable");
  }
  return resolve_below(*held, relative);
}

Result<PublicPackage> load_public_package(const fs::path& launch_path, const Manifest* manifest) {
  return load_public_package(platform::disk_tree(), launch_path, manifest);
}

Result<PublicPackage> load_public_package(const platform::FileTree& tree, const fs::path& launch_path,
                                          const Manifest* manifest) {
  // The reader begins with the path test of the launch record.
  const Bytes record = KQ_TRY(tree.read_public_file(launch_path, kLaunchRecordBound));
  if (manifest) {
    const Entry* declared = declared_entry(*manifest, manifest->launch);
    if (!declared) return fail("inventory file identity");
    if (record.size() != declared->bytes) return fail("file length");
    if (sha256_digest(record) != KQ_TRY(parse_public_digest(declared->sha256))) {
      return fail("inventory file identity");
    }
  }
  PublicPackage package;
  package.launch = KQ_TRY(validate_launch(record));

  const fs::path parent = launch_path.parent_path();
  if (parent.empty()) return fail("public package root");
  auto canonical = tree.hold_root(parent);
  if (!canonical) return fail("public package root");
  const PackageRoot root = KQ_TRY(hold_package_root(tree, canonical->canonical));

  package.certificate_path = KQ_TRY(resolve_below(root, package.launch.certificate));
  const Bytes certificate =
      KQ_TRY(read_public_file_below(root, package.certificate_path, kCertificateBound));
  const Digest pin = KQ_TRY(parse_public_digest(package.launch.certificate_sha256));
  if (sha256_digest(certificate) != pin) return fail("public transport pin");

  package.content_path = KQ_TRY(resolve_below(root, package.launch.content));

  if (std::holds_alternative<IsolatedCaTrust>(package.launch.provider.trust)) {
    fs::path ca_path = KQ_TRY(resolve_below(root, kCaFileName));
    const Bytes ca = KQ_TRY(read_public_file_below(root, ca_path, kCertificateBound));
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
