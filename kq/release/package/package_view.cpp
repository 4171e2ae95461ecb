/*
 * Keeps a tree of nodes in one vector, where a node's index is its identity: children, parents and
 * the TreeFile entries handed out all refer to it by that number. add_file builds the tree; the
 * path calls go through resolve, directly or by resolve_path, to turn a text into a node, and file
 * contents come from read_bytes, whose callers compare the digest. add_file is the one method that
 * changes nodes_ after construction, so it must not run alongside a lookup or a read. No node is
 * ever removed, which keeps the indexes valid.
 */
#include "kq/release/package/package_view.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "kq/base/error_text.h"
#include "kq/platform/ordinary_file.h"
#include "kq/release/package/package_file.h"

namespace kq::release::package {
namespace {

namespace fs = std::filesystem;
using platform::FileKind;

// Files are read and hashed this much at a time when their bytes are not kept.
constexpr std::size_t kPiece = 1 << 20;

// Splits an absolute path into names without its leading "/". A trailing "/" makes an empty last
// part, which is skipped so that name counts can be compared with root_names_.
std::vector<std::string> names_of(const fs::path& absolute) {
  std::vector<std::string> names;
  for (const fs::path& part : absolute.relative_path()) {
    if (!part.empty()) names.push_back(part.native());
  }
  return names;
}

// Undoes names_of; an empty list gives "/".
fs::path path_of(const std::vector<std::string>& names) {
  fs::path path("/");
  for (const std::string& name : names) path /= name;
  return path;
}

// What a failed lookup says, as the system's own texts: a position outside the tree is missing.
int lookup_error(int error, bool outside) { return outside ? ENOENT : error; }

}  // namespace

PackageView::PackageView(fs::path root, int package)
    : root_(std::move(root)), root_names_(names_of(root_)), package_(package) {
  nodes_.emplace_back();
  nodes_.back().directory = true;
}

// Takes the range and digest as given and reads nothing. A refused call leaves the tree as it was:
// once a directory is made here, everything below it is new, so a clash can only be met before
// that.
Status PackageView::add_file(std::string_view path, std::uint64_t offset, std::uint64_t length,
                             const Digest& sha256) {
  const std::vector<std::string> parts = platform::path_components(path);
  // A path without components names the root, which is there already.
  if (parts.empty()) return fail(os_error(EEXIST));
  std::size_t at = 0;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const auto found = nodes_[at].children.find(parts[i]);
    if (found != nodes_[at].children.end()) {
      if (!nodes_[found->second].directory) return fail("ordinary package path required");
      at = found->second;
      continue;
    }
    // The size before the push is the new node's index. Nodes are reached by index throughout,
    // since push_back may move them and leave a reference dangling.
    const std::size_t made = nodes_.size();
    nodes_.push_back(Node{.directory = true, .parent = at});
    nodes_[at].children.emplace(parts[i], made);
    at = made;
  }
  if (nodes_[at].children.contains(parts.back())) return fail(os_error(EEXIST));
  const std::size_t made = nodes_.size();
  nodes_.push_back(Node{.directory = false, .parent = at, .offset = offset, .length = length, .sha256 = sha256});
  nodes_[at].children.emplace(parts.back(), made);
  return ok();
}

// Walks in three steps: place the starting position, find its node if it has one, then take the
// components of the text. While node is set, found.names is that node's canonical path and the two
// must move together; while it is empty, the position is above the root.
PackageView::Found PackageView::resolve(const fs::path& from, std::string_view text) const {
  Found found;
  if (platform::holds_nul(text)) {
    found.error = EINVAL;
    return found;
  }
  if (!text.starts_with('/')) found.names = names_of(from);
  // The node of the position, when it is the root or below it; a position above the root leads
  // only down to it, and any other lies outside.
  std::optional<std::size_t> node;
  // The size is tested first because std::equal reads as many of found.names as the root has
  // names.
  const bool below = found.names.size() >= root_names_.size() &&
                     std::equal(root_names_.begin(), root_names_.end(), found.names.begin());
  if (below) {
    node = 0;
    for (std::size_t i = root_names_.size(); i < found.names.size() && node; ++i) {
      const auto child = nodes_[*node].children.find(found.names[i]);
      node = child == nodes_[*node].children.end() ? std::nullopt : std::optional(child->second);
    }
    if (!node) found.outside = true;
  } else if (!std::equal(found.names.begin(), found.names.end(), root_names_.begin())) {
    found.outside = true;
  }
  if (found.outside) return found;

  // An empty text names where it starts, as a directory.
  for (const std::string& part :
       platform::path_components(text.empty() ? std::string_view(".") : text, platform::TrailingSlash::as_dot)) {
    if (node) {
      const Node& here = nodes_[*node];
      // Tested before "." and "..", so that "notes.txt/", whose trailing slash is taken as ".",
      // and "notes.txt/.." both give ENOTDIR.
      if (!here.directory) {
        found.error = ENOTDIR;
        return found;
      }
      if (part == ".") continue;
      if (part == "..") {
        if (*node == 0) {  // a climb above the root
          found.names.pop_back();
          found.outside = true;
          // The rest of the text is not looked at: from a root of /view, "../view/a" is outside
          // although it names its way back in.
          return found;
        }
        found.names.pop_back();
        node = here.parent;
        continue;
      }
      const auto child = here.children.find(part);
      if (child == here.children.end()) {
        found.error = ENOENT;
        return found;
      }
      found.names.push_back(part);
      node = child->second;
      continue;
    }
    if (part == ".") continue;
    if (part == "..") {
      if (!found.names.empty()) found.names.pop_back();
      continue;
    }
    found.names.push_back(part);
    // Above the root, the sole way on is the root's own next name. With a root of /view, the text
    // "/view/a" matches "view" here, reaches node 0 below, and then finds "a" among its children;
    // "/other" ends outside.
    if (part != root_names_[found.names.size() - 1]) {
      found.outside = true;
      return found;
    }
    if (found.names.size() == root_names_.size()) node = 0;
  }
  // The text ended above the root, as "/" does for a root of /view, where there is no node to
  // give.
  if (!node) {
    found.outside = true;
    return found;
  }
  found.node = *node;
  return found;
}

// The two modes differ on a path such as docs/missing/../notes.txt: component by component it
// fails with ENOENT at "missing", while with walked the text is first reduced to docs/notes.txt,
// which is found.
PackageView::Found PackageView::resolve_path(const fs::path& path, bool walked) const {
  if (platform::holds_nul(path.native())) return Found{.error = EINVAL};
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) return Found{.error = ENOENT};
  if (walked) absolute = absolute.lexically_normal();
  Found found = resolve(root_, absolute.native());
  // Turned into an error here, so callers need to test only found.error before they use
  // found.node.
  if (found.outside) return Found{.error = ENOENT};
  return found;
}

Result<platform::HeldRoot> PackageView::hold_root(const fs::path& path) const {
  Found found = resolve_path(path);
  if (found.error != 0) return fail(os_error(found.error));
  std::error_code ec;
  // The view has no descriptor to hold; later calls resolve from the canonical path instead.
  return platform::HeldRoot{platform::UniqueFd(), path_of(found.names), fs::absolute(path, ec)};
}

platform::TreeEntry PackageView::open_beneath(const platform::HeldRoot& root, std::string_view text,
                                              platform::BeneathAccess) const {
  Found found = resolve(root.canonical, text);
  platform::TreeEntry entry;
  entry.error = found.error;
  if (found.error != 0) return entry;
  entry.canonical = path_of(found.names);
  // A text can stay in the tree and still leave the directory it was opened from: ".." from a held
  // docs reaches the root, which is outside docs.
  entry.outside = found.outside || !platform::lies_within(entry.canonical, root.canonical);
  // Set only for an entry inside, because found.node is still 0, the root's index, when the walk
  // ended outside the tree.
  if (!entry.outside) entry.file = platform::TreeFile(*this, found.node);
  return entry;
}

// Unlike open_beneath, this accepts a directory above the held one while it is within the tree, so
// ".." from docs holds the root.
Result<platform::HeldRoot> PackageView::hold_beneath(const platform::HeldRoot& root, std::string_view text) const {
  Found found = resolve(root.canonical, text);
  if (found.error != 0 || found.outside) return fail(os_error(lookup_error(found.error, found.outside)));
  return platform::HeldRoot{platform::UniqueFd(), path_of(found.names), root.given / fs::path(text)};
}

Result<platform::TreeFile> PackageView::open_file(const fs::path& path) const {
  Found found = resolve_path(path);
  if (found.error != 0) return fail(os_error(found.error));
  return platform::TreeFile(*this, found.node);
}

// Nothing is looked up here; a path that names nothing shows when a later call resolves it.
platform::TreeDirectory PackageView::hold_directory(const fs::path& path) const {
  return platform::TreeDirectory{path, std::nullopt};
}

Status PackageView::check_public_path(const platform::TreeDirectory&, std::string_view relative) const {
  // No entry of the view is a link; a text the system could not be handed is unreadable.
  if (platform::holds_nul(relative)) return fail("public path unavailable");
  // Whether the entry exists is not asked here; read_public_file answers that.
  return ok();
}

Result<Bytes> PackageView::read_public_file(const platform::TreeDirectory&, const fs::path& path,
                                            std::uint64_t bound) const {
  return read_public_file(path, bound);
}

Result<Bytes> PackageView::read_public_file(const fs::path& path, std::uint64_t bound) const {
  // Tested apart from resolve_path, whose EINVAL would come out below as "public file
  // unavailable".
  if (platform::holds_nul(path.native())) return fail("public path unavailable");
  const Found found = resolve_path(path, /*walked=*/true);
  if (found.error != 0) return fail("public file unavailable");
  const Node& node = nodes_[found.node];
  if (node.directory) return fail("public file kind");
  // Refused from the recorded length, before read_bytes sizes a buffer by it.
  if (node.length > bound) return fail("public file bound");
  Bytes bytes;
  const auto digest = read_bytes(node, &bytes);
  if (!digest) return fail("public file unavailable");
  if (*digest != node.sha256) return fail("extracted file identity");
  return bytes;
}

Result<std::size_t> PackageView::ordinary_node(const fs::path& path, bool directory) const {
  const Found found = resolve_path(path, /*walked=*/true);
  if (found.error != 0) return fail(os_error(found.error));
  if (nodes_[found.node].directory != directory) return fail("ordinary package path required");
  // Every file of the view has one name: none is a hard link.
  return found.node;
}

Status PackageView::require_ordinary_path(const fs::path& path, bool directory) const {
  KQ_TRY(ordinary_node(path, directory));
  return ok();
}

Status PackageView::require_ordinary(const platform::TreeDirectory& root, const fs::path&,
                                     std::string_view relative, bool directory) const {
  // The path argument is ignored: the entry is found from the held directory and the relative
  // text.
  return require_ordinary_path(root.path / relative, directory);
}

Result<Digest> PackageView::hash_ordinary_file(const platform::TreeDirectory& root, const fs::path&,
                                               std::string_view relative, std::uint64_t expected_length) const {
  const Node& node = nodes_[KQ_TRY(ordinary_node(root.path / relative, /*directory=*/false))];
  // Compares recorded lengths only; no byte of the package is read for this answer.
  if (expected_length > platform::kOrdinaryFileMaxLength || expected_length != node.length) {
    return fail("file length");
  }
  // The digest proven when the file was added: every later read is proven against it again.
  return node.sha256;
}

Result<std::vector<platform::DirectoryEntry>> PackageView::list_directory(const fs::path& path,
                                                                          std::size_t max_entries) const {
  const Found found = resolve_path(path);
  if (found.error != 0) return fail(os_error(found.error));
  const Node& node = nodes_[found.node];
  if (!node.directory) return fail(os_error(ENOTDIR));
  // A count equal to max_entries passes: five entries are listed under a bound of 5 and refused
  // under 4.
  if (node.children.size() > max_entries) return fail("directory listing bound");
  std::vector<platform::DirectoryEntry> entries;
  entries.reserve(node.children.size());
  for (const auto& [name, child] : node.children) {
    entries.push_back({name, nodes_[child].directory ? FileKind::directory : FileKind::regular});
  }
  return entries;
}

Result<platform::FileInfo> PackageView::entry_info(std::uint64_t entry) const {
  if (entry >= nodes_.size()) return fail(os_error(EBADF));
  const Node& node = nodes_[entry];
  platform::FileInfo info;
  info.kind = node.directory ? FileKind::directory : FileKind::regular;
  info.size = node.directory ? 0 : node.length;
  info.links = 1;
  // The index tells entries of one view apart; another view uses the same numbers again.
  info.inode = entry;
  return info;
}

Result<Digest> PackageView::read_entry(std::uint64_t entry, Bytes* into) const {
  if (entry >= nodes_.size()) return fail(os_error(EBADF));
  const Node& node = nodes_[entry];
  if (node.directory) return fail(os_error(EISDIR));
  // The caller's buffer may already hold bytes. Its old length is kept so that a digest mismatch
  // can cut off just what was appended: a buffer holding "kept" is handed back with those four
  // bytes.
  const std::size_t kept = into != nullptr ? into->size() : 0;
  const Digest digest = KQ_TRY(read_bytes(node, into));
  if (digest != node.sha256) {
    if (into != nullptr) into->resize(kept);
    return fail("extracted file identity");
  }
  return digest;
}

// Returns the digest of what was read without judging it; each caller must compare it with
// node.sha256 before the bytes are used.
Result<Digest> PackageView::read_bytes(const Node& node, Bytes* into) const {
  Sha256 hasher;
  // Reads one piece at an offset within the file and hashes it. Pieces must come in file order, as
  // the digest depends on it.
  const auto read = [&](std::uint64_t at, std::span<std::uint8_t> piece) -> Status {
    KQ_TRY(read_exact_at(package_, node.offset + at, piece));
    hasher.update(piece);
    return ok();
  };
  if (into != nullptr) {
    const std::size_t start = into->size();
    into->resize(start + static_cast<std::size_t>(node.length));
    const Status done = read(0, std::span(into->data() + start, static_cast<std::size_t>(node.length)));
    if (!done) {
      // Drops the space added above, part of which a failed read may not have filled.
      into->resize(start);
      return fail(done.error());
    }
  } else {
    // A file of 3 MiB and 17 bytes is read as three pieces of 1 MiB and one of 17. An empty file
    // gives a size of 0, but the loop then never runs, so the step of 0 does no harm and the
    // digest is that of no bytes.
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(node.length, kPiece));
    const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[std::max<std::size_t>(size, 1)]);
    for (std::uint64_t at = 0; at < node.length; at += size) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, node.length - at));
      KQ_TRY(read(at, std::span(buffer.get(), want)));
    }
  }
  return hasher.finish();
}

}  // namespace kq::release::package
