#include "kq/release/package/public_closure.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "kq/base/hex.h"
#include "kq/base/utf8.h"
#include "kq/content/chain/content_closure.h"
#include "kq/content/chain/content_set.h"
#include "kq/platform/file_tree.h"
#include "kq/platform/start_thread.h"
#include "kq/platform/worker_pool.h"
#include "kq/release/package/closure_document.h"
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

// The top-level keys whose pins the walk records as private, or none; whether the document is
// a leaf, whose pins are not followed.
struct DocumentKind {
  bool leaf = false;
  std::span<const std::string_view> private_keys;
};

DocumentKind kind_of(const ClosureDocument& document) {
  if (!document.schema) return {};
  const std::string& name = *document.schema;
  if (std::ranges::find(kLeafSchemas, name) != kLeafSchemas.end()) return {.leaf = true, .private_keys = {}};
  for (const PrivateKeys& entry : kPrivateKeys) {
    if (entry.schema != name) continue;
    const auto used = std::ranges::find(entry.keys, std::string_view{});
    return {.leaf = false, .private_keys = std::span(entry.keys.begin(), used)};
  }
  return {};
}

// The pins the walk follows: every pin but those under the private keys, in order.
template <class Each>
Status for_each_followed_pin(const ClosureDocument& document, std::span<const std::string_view> skipped,
                             Each&& each) {
  std::size_t next = 0;
  const auto up_to = [&](std::size_t end) -> Status {
    for (; next < end; ++next) KQ_TRY(each(document.pins[next]));
    return ok();
  };
  for (const ClosureDocument::Member& member : document.members) {
    if (std::ranges::find(skipped, member.key) == skipped.end()) continue;
    KQ_TRY(up_to(member.pins_begin));
    next = member.pins_end;
  }
  return up_to(document.pins.size());
}

// The package path a pin of the document at `document` reaches.
Result<std::string> reached_path(std::string_view document, std::string_view pin) {
  KQ_TRY(check_package_path(pin));
  const std::string joined = join_to_directory(document, pin);
  if (!valid_utf8(joined)) return fail("public path");
  return forward_slashes(joined);
}

Status record_private(const ClosureDocument& document, std::span<const std::string_view> keys,
                      std::string_view relative, std::set<std::string>& private_paths) {
  for (std::string_view key : keys) {
    const ClosureDocument::Member* pin = document.find(key);
    if (pin == nullptr || !pin->path) return fail("private content pin");
    KQ_TRY(check_package_path(*pin->path));
    const std::string joined = forward_slashes(join_to_directory(relative, *pin->path));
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

// The package root of a tree: walked from the held directory when a clean walk reached it, else
// from "/".
struct ClosureRoot {
  const platform::FileTree& tree;
  const platform::TreeDirectory held;
};

Result<Bytes> read_document(const ClosureRoot& root, const std::string& path) {
  return root.tree.read_public_file(root.held, root.held.path / path, kPublicDocumentBound);
}

Result<ClosureDocument> scan_document(const ClosureRoot& root, const std::string& path) {
  const Bytes bytes = KQ_TRY(read_document(root, path));
  return read_closure_document(as_text(bytes));
}

using Documents = std::map<std::string, ClosureDocument>;

// The documents a walk from `start` will take, read and scanned ahead on threads of its own
// while the caller does other work: the children of each document are read as soon as it has
// been scanned, so the documents of one level are read side by side. Only documents read and
// scanned cleanly are kept; the walk reads any other in its turn and meets its error there. A
// document is read once either way, and what is kept depends on its bytes alone, so the walk's
// verdict and first error are those of reading each document in its turn.
class ReadAhead {
 public:
  ReadAhead(const ClosureRoot& root, std::string_view start, const std::set<std::string>& public_paths)
      : root_(root), seen_(public_paths) {
    if (!valid_utf8(start)) return;
    std::string first = forward_slashes(start);
    if (!check_package_path(first) || !seen_.insert(first).second) return;
    queue_.emplace_back(std::move(first), 0);
    const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, kThreads);
    // Fewer threads, or none: then `take` reads on the caller's thread.
    platform::start_threads(threads_, count, [this](std::size_t) { work(); });
  }

  ~ReadAhead() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
  }  // the threads are joined here

  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Every document read ahead, once all are.
  Documents take() {
    if (threads_.empty()) work();
    threads_.clear();  // joins
    return std::move(documents_);
  }

 private:
  // At most this many documents are read at once: each may take up to the document bound.
  static constexpr unsigned kThreads = 6;

  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stopping_ || !queue_.empty() || busy_ == 0; });
      if (stopping_ || queue_.empty()) return;
      auto [path, depth] = std::move(queue_.front());
      queue_.pop_front();
      ++busy_;
      lock.unlock();
      auto document = scan_document(root_, path);
      std::vector<std::string> next;
      if (document) {
        const DocumentKind kind = kind_of(*document);
        if (!kind.leaf && depth + 1 < kPublicClosureDepthLimit) {
          (void)for_each_followed_pin(*document, kind.private_keys, [&](std::string_view pin) -> Status {
            auto reached = reached_path(path, pin);
            if (reached && reached->ends_with(".json")) next.push_back(std::move(*reached));
            return ok();
          });
        }
      }
      lock.lock();
      --busy_;
      if (document) documents_.emplace(std::move(path), std::move(*document));
      for (std::string& reached : next) {
        if (seen_.insert(reached).second) queue_.emplace_back(std::move(reached), depth + 1);
      }
      changed_.notify_all();
    }
  }

  const ClosureRoot& root_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> seen_;
  std::deque<std::pair<std::string, std::uint32_t>> queue_;
  std::size_t busy_ = 0;
  bool stopping_ = false;
  Documents documents_;
  std::vector<std::jthread> threads_;  // last: joined before the rest goes
};

Status walk_closure(const ClosureRoot& root, Documents& ahead,
                    std::string_view relative, std::set<std::string>& public_paths,
                    std::set<std::string>& private_paths, std::uint32_t depth) {
  if (depth >= kPublicClosureDepthLimit) return fail("public closure depth");
  if (!valid_utf8(relative)) return fail("public path");
  const std::string path = forward_slashes(relative);
  KQ_TRY(check_package_path(path));
  if (!public_paths.insert(path).second) return ok();

  ClosureDocument document;
  if (auto found = ahead.find(path); found != ahead.end()) {
    document = std::move(found->second);
    ahead.erase(found);
  } else {
    document = KQ_TRY(scan_document(root, path));
  }

  const DocumentKind kind = kind_of(document);
  if (kind.leaf) return ok();
  KQ_TRY(record_private(document, kind.private_keys, path, private_paths));
  KQ_TRY(for_each_followed_pin(document, kind.private_keys, [&](std::string_view pin) -> Status {
    const std::string reached = KQ_TRY(reached_path(path, pin));
    if (reached.ends_with(".json")) {
      return walk_closure(root, ahead, reached, public_paths, private_paths, depth + 1);
    }
    public_paths.insert(reached);
    return ok();
  }));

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
  const platform::FileTree& tree = platform::disk_tree();
  const ClosureRoot held{tree, tree.hold_directory(root)};
  Documents ahead = ReadAhead(held, relative, public_paths).take();
  return walk_closure(held, ahead, relative, public_paths, private_paths, depth);
}

Status verify_public_package(const fs::path& root, const Manifest& manifest) {
  return verify_public_package(platform::disk_tree(), root, manifest);
}

Status verify_public_package(const platform::FileTree& tree, const fs::path& root, const Manifest& manifest) {
  const PublicPackage loaded = KQ_TRY(load_public_package(tree, root / manifest.launch, &manifest));
  std::set<std::string> public_paths = {manifest.launch,
                                        forward_slashes(loaded.launch.certificate),
                                        "release-notes.json"};
  if (loaded.ca_path) public_paths.insert(std::string(kCaFileName));
  const ClosureRoot held{tree, tree.hold_directory(root)};
  // The public documents are read while the content chain is checked.
  ReadAhead ahead(held, loaded.launch.content, public_paths);

  auto chain = content::check_content_closure(tree, loaded.content_path);
  if (!chain) return fail("public content closure refused");
  KQ_TRY(check_tuple(loaded, *chain, manifest));

  Documents documents = ahead.take();
  std::set<std::string> private_paths;
  KQ_TRY(walk_closure(held, documents, loaded.launch.content, public_paths, private_paths, 0));

  for (const Entry& entry : manifest.files) {
    if (!public_paths.contains(entry.path) && !is_program_file(entry.path)) {
      return fail("non-public package payload");
    }
  }
  return ok();
}

}  // namespace kq::release::package
