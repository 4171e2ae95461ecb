#include "kq/release/package/manifest_policy.h"

#include <algorithm>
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

// The header rules that hold of a manifest alone, each with the field it reads and what the
// field takes in words; the rest of the header is measured against the channel and trust root.
struct FormRule {
  ManifestRule named;
  bool (*holds)(const Manifest&);
};

constexpr FormRule kFormRules[] = {
    {{"schema", kPackageSchema},
     [](const Manifest& m) { return m.schema == kPackageSchema; }},
    {{"sequence", "the release's number, from 1"}, [](const Manifest& m) { return m.sequence != 0; }},
    {{"label", "1 to 64 printable ASCII characters"},
     [](const Manifest& m) { return valid_label(m.label); }},
    {{"wire", "5 or 6"}, [](const Manifest& m) { return m.wire == 5 || m.wire == 6; }},
    {{"profile", "5"}, [](const Manifest& m) { return m.profile == 5; }},
    {{"world", "a world number other than 0"}, [](const Manifest& m) { return m.world != 0; }},
    {{"local_state_contract", kLocalStateContract},
     [](const Manifest& m) { return m.local_state_contract == kLocalStateContract; }},
    {{"launch", kLaunchFileName}, [](const Manifest& m) { return m.launch == kLaunchFileName; }},
};

Status check_header(const Manifest& m, const Channel& channel, ByteView root_metadata) {
  const bool header_ok =
      m.channel == channel.channel && m.platform == channel.platform &&
      m.bootstrap_abi == channel.bootstrap_abi &&
      m.bootstrap_sha256 == hex_lower(sha256_digest(root_metadata)) &&
      !broken_manifest_rule(m).has_value() && !m.files.empty() &&
      m.files.size() <= kMaxPackageFiles;
  if (!header_ok) return fail("package manifest policy");
  return ok();
}

// Per entry, in list order; fills the set of lower-cased paths and gives the total size.
Result<std::uint64_t> check_entries(const Manifest& m, std::set<std::string>& lowered,
                                    std::string* subject) {
  std::uint64_t total = 0;
  const std::string* previous = nullptr;
  for (const Entry& entry : m.files) {
    if (subject != nullptr) *subject = entry.path;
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
Status check_directory_clash(const std::set<std::string>& lowered, std::string* subject) {
  for (const std::string& path : lowered) {
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      if (lowered.contains(path.substr(0, slash))) {
        if (subject != nullptr) *subject = path;
        return fail("package file/directory collision");
      }
    }
  }
  return ok();
}

Status check_required_files(const Manifest& m, std::string* subject) {
  for (std::string_view required : kRequiredPackageFiles) {
    if (std::ranges::none_of(m.files, [&](const Entry& e) { return e.path == required; })) {
      if (subject != nullptr) *subject = required;
      return fail("package required file missing");
    }
  }
  return ok();
}

}  // namespace

std::optional<ManifestRule> broken_manifest_rule(const Manifest& manifest) {
  for (const FormRule& rule : kFormRules) {
    if (!rule.holds(manifest)) return rule.named;
  }
  return std::nullopt;
}

Result<std::uint64_t> check_package_files(const Manifest& manifest, std::string* subject) {
  std::set<std::string> lowered;
  const std::uint64_t total = KQ_TRY(check_entries(manifest, lowered, subject));
  KQ_TRY(check_directory_clash(lowered, subject));
  KQ_TRY(check_required_files(manifest, subject));
  return total;
}

Result<std::uint64_t> check_package_manifest(const Manifest& manifest, const Channel& channel,
                                             ByteView root_metadata) {
  KQ_TRY(check_header(manifest, channel, root_metadata));
  KQ_TRY(parse_sha256_hex(manifest.realm_namespace));
  KQ_TRY(parse_sha256_hex(manifest.content_identity));
  return check_package_files(manifest);
}

}  // namespace kq::release::package
