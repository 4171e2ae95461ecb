/*
 * Builds the set of paths allowed under the root, walks the real tree against that set, and starts
 * the deletion phase once the two agree. An Accounting carries the set: installer inventory, fixed
 * state files, selected releases and two executables go in first, then the directories derived
 * from them, and walk_tree records what it found. Deletion works from the same Accounting, so it
 * names no path that was not accounted for. The install mutex is taken before the process guard
 * and stays held through both phases, while the lease of the opened installation outlives the
 * other state files.
 */
#include "kq/release/installation/uninstall.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kq/base/error_text.h"
#include "kq/base/hex.h"
#include "kq/base/utf8.h"
#include "kq/platform/directory_ops.h"
#include "kq/platform/file_ops.h"
#include "kq/platform/ordinary_file.h"
#include "kq/platform/process_proc_file.h"
#include "kq/platform/public_file.h"
#include "kq/release/channel/installer_inventory.h"
#include "kq/release/installation/cleanup_checks.h"
#include "kq/release/installation/failed_creation.h"
#include "kq/release/installation/installation.h"
#include "kq/release/installation/installation_tree.h"
#include "kq/release/installation/inventory_entry.h"
#include "kq/release/installation/plan_deletion.h"
#include "kq/release/installation/retirement.h"
#include "kq/release/records/install_frame.h"
#include "kq/release/runtime/install_mutex.h"
#include "kq/release/runtime/process_guards.h"
#include "kq/release/trust/provenance.h"
#include "kq/release/trust/trust_payload.h"

namespace kq::release::installation {

namespace {

// Limits files and directories together over the whole walk, not per directory.
constexpr std::size_t kTreeEntriesMax = 32768;
constexpr std::uint64_t kInstallPreviousBound = 8388654;
constexpr std::uint64_t kTrustPreviousBound = 33554483;
constexpr std::string_view kBootstrapExecutable = "velquor-bootstrap.exe";
constexpr std::string_view kUninstallExecutable = "uninstall.exe";

// State files that may exist; add_state_files skips those that are absent. Cache files are not
// listed because their names depend on a release digest.
constexpr std::string_view kStateFiles[] = {
    "state/install.bin",     "state/install.previous", "state/install.owner",
    "state/instance.owner",  "state/trust/trust.bin",  "state/trust/trust.previous",
    "state/trust/trust.owner"};
// The state files that walk_tree exempts from its own ordinary-file test. The two ".previous"
// files are left out, so they are tested there as well.
constexpr std::string_view kLiveStateFiles[] = {"state/install.bin", "state/install.owner",
                                                "state/instance.owner", "state/trust/trust.bin",
                                                "state/trust/trust.owner"};
// Accepted once an installation has been opened, even when they hold no file. Directories are
// otherwise derived from file paths, so an empty state/staging would be refused as unexpected.
constexpr std::string_view kStateDirectories[] = {"state", "state/cache", "state/staging",
                                                  "state/trust", "releases"};

bool is_live_state_file(std::string_view path) {
  for (const std::string_view live : kLiveStateFiles) {
    if (live == path) return true;
  }
  return false;
}

// The match is case-sensitive and limited to the top level: "native.dll" passes, "lib/native.dll"
// and "NATIVE.DLL" do not. The deletion phase leaves matching files in place.
bool root_level_dll(std::string_view path) {
  return path.find('/') == std::string_view::npos && path.ends_with(".dll");
}

// The relative text of `path` below `root`, or nothing when it is not below it.
std::optional<fs::path> below(const fs::path& root, const fs::path& path) {
  // Compares path text without resolving links. With root "/opt/k", "/opt/k/state" gives "state",
  // "/opt/x" gives "../x" and is rejected, and the root itself gives "." and is rejected too.
  const fs::path relative = path.lexically_relative(root);
  if (relative.empty() || *relative.begin() == ".." || relative == ".") return std::nullopt;
  return relative;
}

// Yields the '/'-separated text used as a key in Accounting. `encoding_text` is the error returned
// when the name is not valid UTF-8.
Result<std::string> relative_text(const fs::path& relative, std::string_view encoding_text) {
  std::string text = relative.generic_string();
  if (!valid_utf8(text)) return fail(std::string(encoding_text));
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// Compares contents, not names, so a copy started under another name passes as long as its bytes
// equal the installed bootstrap. The size of the running image is used as the length for both
// hashes.
Status compare_running_bootstrap(const fs::path& root) {
  auto image = platform::read_proc_link("/proc/self/exe");
  if (!image) return fail(os_error(image.error()));
  const platform::FileInfo info = KQ_TRY(platform::path_info(*image, /*follow_links=*/true));
  const Digest running = KQ_TRY(platform::hash_ordinary_file(*image, info.size));
  const Digest installed =
      KQ_TRY(platform::hash_ordinary_file(root / kBootstrapExecutable, info.size));
  if (running != installed) return fail("uninstaller bootstrap copy differs");
  return ok();
}

// What phase A proved: every file it may delete, with the entry that pins it where there is one.
struct Accounting {
  // Keys are '/'-separated paths below the root. The value is empty for state files, cache files
  // and the two executables, which have no inventory or manifest entry here.
  std::map<std::string, std::optional<Entry>> files;
  // Directories that may exist. One that is missing on disk is not an error, unlike a missing
  // file.
  std::set<std::string> directories;
  std::set<std::string> found_files;
  // Filled by walk_tree; the deletion phase removes exactly these directories, so it does not ask
  // for one that was expected but absent.
  std::set<std::string> found_directories;
};

Status add_state_files(const fs::path& root, Accounting& a) {
  for (const std::string_view name : kStateFiles) {
    const fs::path path = root / name;
    // A name that path_info cannot report stays out of the set. Should something be there after
    // all, walk_tree refuses it, since its path is not accounted for.
    if (!platform::path_info(path, /*follow_links=*/false)) continue;
    // Measured through the descriptor that passed the ordinary-file test.
    const platform::OrdinaryFile file = KQ_TRY(platform::open_ordinary_path(path));
    // Owner files must be empty; content in one means it is not the file expected here.
    if (name.ends_with(".owner")) {
      const platform::FileInfo info = KQ_TRY(platform::file_info(file.file.get()));
      if (info.size != 0) return fail("uninstall owner shape");
    }
    a.files.emplace(std::string(name), std::nullopt);
  }
  return ok();
}

Status add_selected_releases(const fs::path& root, const Installation& installation,
                             Accounting& a) {
  const Selection& s = installation.selection;
  // `slot` points to an optional, so `*slot` tests for a release and `**slot` reads it. Empty
  // slots are skipped.
  for (const auto* slot : {&s.active, &s.previous, &s.prepared}) {
    if (!*slot) continue;
    const Release& release = **slot;
    const fs::path dir = KQ_TRY(verify_selected_release(installation, release));
    const auto relative = below(root, dir);
    if (!relative) return fail("uninstall release root");
    const std::string prefix = KQ_TRY(relative_text(*relative, "uninstall path encoding"));
    for (const Entry& entry : release.manifest.files) {
      // Manifest paths are relative to the release directory. With prefix "releases/r1", the entry
      // "bin/x" becomes "releases/r1/bin/x".
      a.files.insert_or_assign(prefix + "/" + entry.path, entry);
    }
    const std::string cache = "state/cache/" + release.artifact_sha256 + ".part";
    // A release without a cache file is fine. One that is present must match the release in size
    // and digest before it is accounted for.
    if (!KQ_TRY(entry_exists(root / cache))) continue;
    // Measured and hashed through one descriptor, which passed the ordinary-file test.
    const platform::OrdinaryFile file = KQ_TRY(platform::open_ordinary_path(root / cache));
    const platform::FileInfo info = KQ_TRY(platform::file_info(file.file.get()));
    if (info.size != release.artifact_bytes) return fail("uninstall cache is incomplete or changed");
    const Digest actual =
        KQ_TRY(platform::hash_open_ordinary_file(file.file.get(), release.artifact_bytes));
    const Digest expected = KQ_TRY(parse_sha256_hex(release.artifact_sha256));
    if (actual != expected) return fail("uninstall cache is incomplete or changed");
    a.files.insert_or_assign(cache, std::nullopt);
  }
  return ok();
}

// Either file may be absent, but one that exists must decode, and the trust one must also pass the
// provenance check. The decoded contents are then dropped: this is a test of what the files are
// before they are deleted.
Status check_predecessors(const fs::path& root, ByteView root_metadata) {
  if (KQ_TRY(entry_exists(root / kInstallPrevious))) {
    const Bytes bytes = KQ_TRY(platform::read_public_file(root / kInstallPrevious,
                                                          kInstallPreviousBound));
    KQ_TRY(check_installation_frame(bytes));
  }
  const fs::path trust_previous = root / "state/trust/trust.previous";
  if (KQ_TRY(entry_exists(trust_previous))) {
    const Bytes bytes = KQ_TRY(platform::read_public_file(trust_previous, kTrustPreviousBound));
    const trust::Payload payload = KQ_TRY(trust::decode_trust_frame(bytes, root_metadata));
    KQ_TRY(trust::check_metadata_provenance(payload, root_metadata));
  }
  return ok();
}

void add_expected_directories(bool opened, Accounting& a) {
  if (opened) {
    for (const std::string_view dir : kStateDirectories) a.directories.emplace(dir);
  }
  for (const auto& [file, entry] : a.files) {
    // Adds every parent of the file: "state/trust/trust.bin" gives "state/trust", then "state". A
    // root-level file adds nothing. The `slash > 0` test keeps `slash - 1` from wrapping round.
    for (std::size_t slash = file.rfind('/'); slash != std::string::npos && slash > 0;
         slash = file.rfind('/', slash - 1)) {
      a.directories.insert(file.substr(0, slash));
    }
  }
}

Status walk_tree(const fs::path& root, Accounting& a) {
  std::size_t count = 0;
  std::vector<fs::path> stack{root};
  while (!stack.empty()) {
    const fs::path dir = std::move(stack.back());
    stack.pop_back();
    // One entry past what the walk may still count, as in the cleanup walk.
    const auto entries =
        KQ_TRY(platform::list_directory_up_to(dir, kTreeEntriesMax - count + 1));
    for (const platform::DirectoryEntry& entry : entries) {
      // With 32767 entries counted, the listing asks for at most 2 more; the second makes 32769
      // and fails. The count is at most the maximum whenever a directory is listed, so the
      // subtraction there cannot wrap.
      if (++count > kTreeEntriesMax) return fail("uninstall tree bound");
      const fs::path path = dir / entry.name;
      const auto relative_path = below(root, path);
      if (!relative_path) return fail("uninstall tree boundary");
      const std::string relative = KQ_TRY(relative_text(*relative_path, "uninstall path encoding"));
      const platform::FileInfo info = KQ_TRY(platform::path_info(path, /*follow_links=*/false));
      // The kind was read without following links, so the walk does not descend through a link to
      // a directory.
      if (info.kind == platform::FileKind::directory) {
        KQ_TRY(platform::require_ordinary_path(path, /*directory=*/true));
        if (!a.directories.contains(relative)) return fail("unexpected uninstall directory");
        a.found_directories.insert(relative);
        stack.push_back(path);
        continue;
      }
      // Everything that is not a directory ends up here, links included. Refusing a repeated path
      // keeps the size comparison at the end meaningful.
      if (!a.files.contains(relative) || a.found_files.contains(relative)) {
        return fail("unexpected uninstall file");
      }
      a.found_files.insert(relative);
      // add_state_files has already opened the live state files through the ordinary-file test.
      if (!is_live_state_file(relative)) {
        KQ_TRY(platform::require_ordinary_path(path, /*directory=*/false));
      }
    }
  }
  // Each found file is a distinct key of `files`, so equal sizes mean equal sets, and a smaller
  // count means an expected file is missing.
  if (a.found_files.size() != a.files.size()) return fail("uninstall inventory incomplete");
  return ok();
}

}  // namespace

Status uninstall(const fs::path& root, ByteView root_metadata, ByteView channel_json,
                 ByteView inventory_json) {
  // Phase A: prove everything, delete nothing.
  const InstallerInventory inventory = KQ_TRY(read_installer_inventory(inventory_json));
  KQ_TRY(platform::require_ordinary_path(root, /*directory=*/true));
  // Held by this local until the function returns, so it covers the checks and the deletion alike.
  const runtime::InstallationMutex mutex = KQ_TRY(runtime::acquire_install_mutex(root));
  KQ_TRY(runtime::guard_uninstall_processes());
  // The leftover of a creation that never wrote its first record is not an installation.
  KQ_TRY(discard_failed_creation(root));
  KQ_TRY(compare_running_bootstrap(root));
  KQ_TRY(platform::require_ordinary_path(root / kUninstallExecutable, /*directory=*/false));

  Accounting a;
  std::string previous;
  for (const Entry& entry : inventory.files) {
    // Passing the preceding path lets the check refuse entries that are out of order or repeated.
    KQ_TRY(check_inventory_entry(root, entry, previous));
    a.files.insert_or_assign(entry.path, entry);
    previous = entry.path;
  }
  KQ_TRY(add_state_files(root, a));

  std::optional<Installation> installation;
  // A state directory must open as an installation. Without one, no release is added, so a
  // "releases" directory is refused by the walk.
  if (platform::path_info(root / kStateDirectory, /*follow_links=*/false)) {
    installation = KQ_TRY(open_installation(root, root_metadata, channel_json));
    // Runs before the releases are collected, because leftovers of a pending cleanup are not
    // accounted for and would stop the walk.
    KQ_TRY(complete_pending_cleanup(*installation));
    if (installation->selection.transition) return fail("resolve activation before uninstall");
    KQ_TRY(add_selected_releases(root, *installation, a));
  }
  KQ_TRY(check_predecessors(root, root_metadata));
  a.files.insert_or_assign(std::string(kBootstrapExecutable), std::nullopt);
  a.files.insert_or_assign(std::string(kUninstallExecutable), std::nullopt);
  // Must follow the last addition to `a.files`, since parent directories are derived from the
  // files known at this point.
  add_expected_directories(installation.has_value(), a);
  KQ_TRY(walk_tree(root, a));

  // Phase B: delete in a fixed order, every entry named from the root held here.
  HeldTree tree = KQ_TRY(HeldTree::hold(root));
  // Seed and release files go first, while the state files that describe the installation are
  // still in place.
  for (const auto& [file, entry] : a.files) {
    if (file.starts_with("state/") || file == kUninstallExecutable ||
        file == kBootstrapExecutable || root_level_dll(file)) {
      continue;
    }
    KQ_TRY(tree.remove_file(file, /*sync=*/false));
  }
  // Takes the lease out of the installation so that the rest can be closed before its state files
  // are removed.
  std::optional<platform::PublicationTarget> instance_lease;
  if (installation) {
    instance_lease = into_instance_lease(std::move(*installation));
    installation.reset();
  }
  for (const auto& [file, entry] : a.files) {
    // The instance owner file stays until its lease has been given up below.
    if (!file.starts_with("state/") || file == kInstanceOwner) continue;
    KQ_TRY(tree.remove_file(file, /*sync=*/false));
  }
  // Read before the reset, which empties the optional.
  const bool opened = instance_lease.has_value();
  instance_lease.reset();
  if (opened) KQ_TRY(tree.remove_file(kInstanceOwner, /*sync=*/false));
  // A parent path sorts before its children, so reverse order removes "state/trust" before "state"
  // and each directory is empty when its turn comes.
  for (auto dir = a.found_directories.rbegin(); dir != a.found_directories.rend(); ++dir) {
    KQ_TRY(tree.remove_directory(*dir, /*sync=*/false));
  }
  // The removals above pass sync=false; this is the one sync requested, after the last of them.
  return tree.sync_root();
}

}  // namespace kq::release::installation
