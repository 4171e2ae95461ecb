#include "kq/release/package/stage_inventory.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kq/base/hex.h"
#include "kq/base/utf8.h"
#include "kq/platform/directory_ops.h"
#include "kq/platform/ordinary_file.h"
#include "kq/platform/start_thread.h"
#include "kq/platform/worker_pool.h"
#include "kq/release/package/package_path.h"

namespace kq::release::package {
namespace {

namespace fs = std::filesystem;

// A declared file met by the walk, hashed once the walk is done.
struct FileCheck {
  fs::path path;
  std::string relative;
  const Entry* entry;
};

// The root of the tree walked: its entries are tested from the root once a clean walk holds it,
// else by their paths.
struct InventoryRoot {
  const platform::FileTree& tree;
  const platform::TreeDirectory held;

  const fs::path& path() const { return held.path; }
  Status require_ordinary(const fs::path& path, const std::string& relative, bool directory) const {
    return tree.require_ordinary(held, path, relative, directory);
  }
  Result<Digest> hash(const FileCheck& check) const {
    return tree.hash_ordinary_file(held, check.path, check.relative, check.entry->bytes);
  }
};

// The walk's findings in walk order: the files to hash and, when the walk stopped early, the
// error it stopped at, which comes after all of those files.
struct Walk {
  std::vector<FileCheck> files;
  std::optional<Error> stopped;
};

std::set<std::string> declared_directories(const Manifest& manifest) {
  std::set<std::string> directories;
  for (const Entry& entry : manifest.files) {
    for (std::size_t slash = entry.path.find('/'); slash != std::string::npos;
         slash = entry.path.find('/', slash + 1)) {
      directories.insert(entry.path.substr(0, slash));
    }
  }
  return directories;
}

Status walk_tree(const InventoryRoot& held, const std::map<std::string, const Entry*>& files,
                 const std::set<std::string>& directories, Walk& walk) {
  std::set<std::string> seen;
  std::vector<std::pair<fs::path, std::string>> stack{{held.path(), ""}};  // absolute, relative
  std::size_t count = 0;
  while (!stack.empty()) {
    const auto [directory, prefix] = std::move(stack.back());
    stack.pop_back();
    auto listing = held.tree.list_directory(directory, kInventoryEntryBound - count + 1);
    if (!listing) {
      if (listing.error().text() == "directory listing bound") return fail("inventory entry bound");
      return fail(listing.error());
    }
    for (const platform::DirectoryEntry& listed : *listing) {
      if (++count > kInventoryEntryBound) return fail("inventory entry bound");
      if (!valid_utf8(listed.name)) return fail("inventory ASCII");
      std::string relative = prefix.empty() ? listed.name : prefix + "/" + listed.name;
      std::ranges::replace(relative, '\\', '/');
      KQ_TRY(check_package_path(relative));
      const fs::path path = directory / listed.name;
      const bool is_directory = listed.kind == platform::FileKind::directory;
      const auto declared = is_directory ? files.end() : files.find(relative);
      // A declared file listed as a regular file is put to the ordinary-file tests where it is
      // hashed, which opens it anyway and runs the same tests first, on every core; its place
      // in the list keeps its failure in walk order. Every other entry is tested here, before
      // the walk refuses it or goes into it.
      const bool tested_when_hashed = listed.kind == platform::FileKind::regular &&
                                      declared != files.end() && !seen.contains(relative);
      if (!tested_when_hashed) KQ_TRY(held.require_ordinary(path, relative, is_directory));
      if (is_directory) {
        if (!directories.contains(relative)) return fail("undeclared directory");
        stack.emplace_back(path, relative);
        continue;
      }
      if (declared == files.end()) return fail("undeclared file");
      if (!seen.insert(relative).second) return fail("inventory file identity");
      walk.files.push_back({path, relative, declared->second});
    }
  }
  return ok();
}

Status check_file(const InventoryRoot& held, const FileCheck& check) {
  const Digest digest = KQ_TRY(held.hash(check));
  const Digest declared = KQ_TRY(parse_public_digest(check.entry->sha256));
  if (digest != declared) return fail("inventory file identity");
  return ok();
}

// The first failure among the files in their order, hashing them on every core.
Status check_files(const InventoryRoot& held, const std::vector<FileCheck>& files) {
  std::vector<std::optional<Error>> errors(files.size());
  std::atomic<std::size_t> next{0};
  // Once a file has failed, files after it no longer matter.
  std::atomic<std::size_t> first_failed{files.size()};
  const auto work = [&] {
    for (std::size_t i = next++; i < files.size(); i = next++) {
      if (i > first_failed.load()) continue;
      if (auto status = check_file(held, files[i]); !status) {
        errors[i] = std::move(status).error();
        std::size_t seen = first_failed.load();
        while (i < seen && !first_failed.compare_exchange_weak(seen, i)) {
        }
      }
    }
  };
  if (platform::WorkerPool* workers = platform::process_workers()) {
    // The process's own workers, started once by the entry.
    workers->run(std::min<std::size_t>(workers->size(), files.size()), [&](std::size_t) { work(); });
  } else {
    const std::size_t threads =
        std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), files.size());
    std::vector<std::jthread> pool;
    // Threads the system refuses are done without: the caller's own thread works too.
    platform::start_threads(pool, threads > 0 ? threads - 1 : 0, [&work](std::size_t) { work(); });
    work();
    pool.clear();  // joins
  }
  for (auto& error : errors) {
    if (error) return fail(std::move(*error));
  }
  return ok();
}

}  // namespace

Status verify_stage_inventory(const fs::path& root, const Manifest& manifest) {
  return verify_stage_inventory(platform::disk_tree(), root, manifest);
}

Status verify_stage_inventory(const platform::FileTree& tree, const fs::path& root, const Manifest& manifest) {
  KQ_TRY(tree.require_ordinary_path(root, /*directory=*/true));
  std::map<std::string, const Entry*> files;
  for (const Entry& entry : manifest.files) files.emplace(entry.path, &entry);
  const std::set<std::string> directories = declared_directories(manifest);

  const InventoryRoot held{tree, tree.hold_directory(root)};
  Walk walk;
  if (auto walked = walk_tree(held, files, directories, walk); !walked) {
    walk.stopped = std::move(walked).error();
  }
  KQ_TRY(check_files(held, walk.files));
  if (walk.stopped) return fail(std::move(*walk.stopped));
  if (walk.files.size() != files.size()) return fail("inventory missing file");
  return ok();
}

}  // namespace kq::release::package
