#include "kq/release/package/manifest_policy.h"

#include <algorithm>
#include <array>
#include <set>
#include <string>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/release/package/package_path.h"
#include "kq/release/runtime/unicode_text.h"

namespace kq::release::package {
namespace {

constexpr const char* kInventory = "package inventory order/collision/bound";

bool valid_label(std::string_view label) {
  return !label.empty() && label.size() <= 64 &&
         std::ranges::all_of(label, [](char c) { return c >= 0x20 && c <= 0x7E; });
}

Status check_header(const Manifest& m, const Channel& channel, ByteView root_metadata) {
  const bool header_ok =
      m.schema == kPackageSchema && m.channel == channel.channel &&
      m.platform == channel.platform && m.bootstrap_abi == channel.bootstrap_abi &&
      m.bootstrap_sha256 == hex_lower(sha256_digest(root_metadata)) && m.sequence != 0 &&
      valid_label(m.label) && (m.wire == 5 || m.wire == 6) && m.profile == 5 && m.world != 0 &&
      m.local_state_contract == kLocalStateContract && m.launch == kLaunchFileName &&
      !m.files.empty() && m.files.size() <= kMaxPackageFiles;
  if (!header_ok) return fail("package manifest policy");
  return ok();
}

// Per entry, in list order; fills the set of lower-cased paths and gives the total size.
Result<std::uint64_t> check_entries(const Manifest& m, std::set<std::string>& lowered) {
  std::uint64_t total = 0;
  const std::string* previous = nullptr;
  for (const Entry& entry : m.files) {
    KQ_TRY(check_package_path(entry.path));
    KQ_TRY(parse_sha256_hex(entry.sha256));
    // std::string compares bytes as unsigned characters, a shorter prefix first.
    if (previous != nullptr && !(*previous < entry.path)) return fail(kInventory);
    previous = &entry.path;
    if (!lowered.insert(runtime::ascii_lower(entry.path)).second) return fail(kInventory);
    if (entry.bytes > kMaxPackageFileBytes) return fail(kInventory);
    total += entry.bytes;  // both terms at most 2^32 here, so no overflow
    if (total > kMaxPackageTotalBytes) return fail("package aggregate bound");
  }
  return total;
}

// No declared file may carry the name, in any letter case, of a directory another one needs.
Status check_directory_clash(const std::set<std::string>& lowered) {
  for (const std::string& path : lowered) {
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      if (lowered.contains(path.substr(0, slash))) return fail("package file/directory collision");
    }
  }
  return ok();
}

Status check_required_files(const Manifest& m) {
  static constexpr std::array<std::string_view, 4> kRequired = {
      "velquor-launcher.exe", "velquor-update-helper.exe", "velquor-client.exe",
      "rookmarle-client.json"};
  for (std::string_view required : kRequired) {
    if (std::ranges::none_of(m.files, [&](const Entry& e) { return e.path == required; })) {
      return fail("package required file missing");
    }
  }
  return ok();
}

}  // namespace

Result<std::uint64_t> check_package_manifest(const Manifest& manifest, const Channel& channel,
                                             ByteView root_metadata) {
  KQ_TRY(check_header(manifest, channel, root_metadata));
  KQ_TRY(parse_sha256_hex(manifest.realm_namespace));
  KQ_TRY(parse_sha256_hex(manifest.content_identity));
  std::set<std::string> lowered;
  const std::uint64_t total = KQ_TRY(check_entries(manifest, lowered));
  KQ_TRY(check_directory_clash(lowered));
  KQ_TRY(check_required_files(manifest));
  return total;
}

}  // namespace kq::release::package
