#include "kq/release/package/public_closure.h"

#include <algorithm>
#include <array>
#include <vector>

#include "kq/base/hex.h"
#include "kq/base/utf8.h"
#include "kq/content/chain/content_closure.h"
#include "kq/content/chain/content_set.h"
#include "kq/json/value.h"
#include "kq/platform/path_walk.h"
#include "kq/platform/public_file.h"
#include "kq/release/package/package_path.h"
#include "kq/release/runtime/unicode_text.h"
#include "kq/release/package/public_package.h"

namespace kq::release::package {
namespace {

namespace fs = std::filesystem;

struct PrivateKeys {
  std::string_view schema;
  std::array<std::string_view, 3> keys;  // empty names are unused slots
};

// Top-level keys whose values pin private content, by document schema.
constexpr std::array<PrivateKeys, 5> kPrivateKeys = {{
    {"velquor.v4.expedition-era/1", {"definitions", "source_contract", "selection"}},
    {"velquor.v4.resupply-era/1", {"terms", "routine", "source_contract"}},
    {"velquor.v4.resupply-scene/1", {"routine", "", ""}},
    {"velquor.v4.captain-era/1", {"route", "", ""}},
    {"velquor.v4.workday-era/1", {"definitions", "", ""}},
}};

// Documents recorded as public whose pins are not followed.
constexpr std::array<std::string_view, 3> kLeafSchemas = {
    "velquor.v4.traversal-selection/1", "velquor.painted_captain_halving/1/motion",
    "velquor.painted_captain_halving/1/cut"};

constexpr std::array<std::string_view, 3> kProgramFiles = {
    "velquor-client.exe", "velquor-update-helper.exe", "velquor-launcher.exe"};

std::string forward_slashes(std::string_view text) {
  std::string out(text);
  std::ranges::replace(out, '\\', '/');
  return out;
}

// `pin` relative to the directory of the document at `document`.
std::string join_to_directory(std::string_view document, std::string_view pin) {
  const std::size_t slash = document.rfind('/');
  if (slash == std::string_view::npos) return std::string(pin);
  return std::string(document.substr(0, slash + 1)) + std::string(pin);
}

bool is_program_file(std::string_view path) {
  if (std::ranges::find(kProgramFiles, path) != kProgramFiles.end()) return true;
  return path.ends_with(".dll") && path.find('/') == std::string_view::npos;
}

// A file pin: an object with a text `path` and the keys `sha256` and `bytes`.
const json::Text* pin_path(const json::Value& value) {
  const json::Value* path = value.find("path");
  if (path == nullptr || path->as_text() == nullptr) return nullptr;
  if (value.find("sha256") == nullptr || value.find("bytes") == nullptr) return nullptr;
  return path->as_text();
}

// The pinned paths below `value`, depth first; at the top level the values under `skipped`
// are left out.
void collect_pins(const json::Value& value, std::span<const std::string_view> skipped,
                  std::vector<std::string>& out) {
  if (const json::Array* array = value.as_array()) {
    for (const json::Value& element : *array) collect_pins(element, {}, out);
    return;
  }
  const json::Object* object = value.as_object();
  if (object == nullptr) return;
  if (const json::Text* path = pin_path(value)) {
    out.push_back(*path);
    return;
  }
  for (const auto& [key, member] : *object) {  // held in key-byte order
    if (std::ranges::find(skipped, key) != skipped.end()) continue;
    collect_pins(member, {}, out);
  }
}

Status record_private(const json::Value& document, std::span<const std::string_view> keys,
                      std::string_view relative, std::set<std::string>& private_paths) {
  for (std::string_view key : keys) {
    const json::Value* pin = document.find(key);
    const json::Value* path = pin != nullptr ? pin->find("path") : nullptr;
    if (path == nullptr || path->as_text() == nullptr) return fail("private content pin");
    KQ_TRY(check_package_path(*path->as_text()));
    const std::string joined = forward_slashes(join_to_directory(relative, *path->as_text()));
    KQ_TRY(check_package_path(joined));
    private_paths.insert(runtime::ascii_lower(joined));
  }
  return ok();
}

Status check_tuple(const PublicPackage& loaded, const content::ContentSet& chain,
                   const Manifest& manifest) {
  const Launch& launch = loaded.launch;
  if (launch.world != manifest.world || launch.profile != manifest.profile ||
      launch.content_identity != manifest.content_identity ||
      hex_lower(chain.current_identity) != manifest.content_identity ||
      hex_lower(derive_realm_identity(launch.provider, launch.world)) != manifest.realm_namespace) {
    return fail("package public tuple mismatch");
  }
  return ok();
}

// The package root: walked from the held directory when a clean walk reached it, else from "/".
struct ClosureRoot {
  const fs::path& path;
  const platform::HeldDirectory* walked;
};

Result<Bytes> read_document(const ClosureRoot& root, const std::string& path) {
  if (root.walked != nullptr) {
    return platform::read_public_file_beneath(*root.walked, path, kPublicDocumentBound);
  }
  return platform::read_public_file(root.path / path, kPublicDocumentBound);
}

Status walk_closure(const ClosureRoot& root, std::string_view relative,
                    std::set<std::string>& public_paths, std::set<std::string>& private_paths,
                    std::uint32_t depth) {
  if (depth >= kPublicClosureDepthLimit) return fail("public closure depth");
  if (!valid_utf8(relative)) return fail("public path");
  const std::string path = forward_slashes(relative);
  KQ_TRY(check_package_path(path));
  if (!public_paths.insert(path).second) return ok();

  const Bytes bytes = KQ_TRY(read_document(root, path));
  const json::Value document = KQ_TRY(json::parse_value(as_text(bytes)));

  std::span<const std::string_view> keys;
  const json::Value* schema = document.find("schema");
  if (schema != nullptr && schema->as_text() != nullptr) {
    const std::string& name = *schema->as_text();
    if (std::ranges::find(kLeafSchemas, name) != kLeafSchemas.end()) return ok();
    for (const PrivateKeys& entry : kPrivateKeys) {
      if (entry.schema != name) continue;
      const auto used = std::ranges::find(entry.keys, std::string_view{});
      keys = std::span(entry.keys.begin(), used);
    }
  }
  KQ_TRY(record_private(document, keys, path, private_paths));

  std::vector<std::string> pins;
  collect_pins(document, keys, pins);
  for (const std::string& pin : pins) {
    KQ_TRY(check_package_path(pin));
    const std::string joined = join_to_directory(path, pin);
    if (!valid_utf8(joined)) return fail("public path");
    const std::string reached = forward_slashes(joined);
    if (reached.ends_with(".json")) {
      KQ_TRY(walk_closure(root, reached, public_paths, private_paths, depth + 1));
    } else {
      public_paths.insert(reached);
    }
  }

  for (const std::string& reached : public_paths) {
    if (private_paths.contains(runtime::ascii_lower(reached))) {
      return fail("private payload reached public closure");
    }
  }
  return ok();
}

}  // namespace

Status check_public_closure(const fs::path& root, std::string_view relative,
                            std::set<std::string>& public_paths,
                            std::set<std::string>& private_paths, std::uint32_t depth) {
  const auto walked = platform::hold_directory(root);
  return walk_closure({root, walked ? &*walked : nullptr}, relative, public_paths, private_paths,
                      depth);
}

Status verify_public_package(const fs::path& root, const Manifest& manifest) {
  const PublicPackage loaded = KQ_TRY(load_public_package(root / manifest.launch));
  auto chain = content::check_content_closure(loaded.content_path);
  if (!chain) return fail("public content closure refused");
  KQ_TRY(check_tuple(loaded, *chain, manifest));

  std::set<std::string> public_paths = {manifest.launch,
                                        forward_slashes(loaded.launch.certificate),
                                        "release-notes.json"};
  if (loaded.ca_path) public_paths.insert(std::string(kCaFileName));
  std::set<std::string> private_paths;
  KQ_TRY(check_public_closure(root, loaded.launch.content, public_paths, private_paths, 0));

  for (const Entry& entry : manifest.files) {
    if (!public_paths.contains(entry.path) && !is_program_file(entry.path)) {
      return fail("non-public package payload");
    }
  }
  return ok();
}

}  // namespace kq::release::package
