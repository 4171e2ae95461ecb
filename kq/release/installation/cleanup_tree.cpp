/*
 * Checks every entry of a release tree on disk against its manifest and returns the paths for a
 * cleanup; nothing is deleted here. The manifest becomes a map of files and a set of their parent
 * directories, then the tree is walked with a stack and each file is judged through its open
 * descriptor, by digest or against the package's bytes. One unexpected entry fails the whole call,
 * so a caller gets a full plan or none. A single cache file is checked separately.
 */
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "kq/base/hex.h"
#include "kq/base/utf8.h"
#include "kq/platform/directory_ops.h"
#include "kq/platform/file_ops.h"
#include "kq/platform/ordinary_file.h"
#include "kq/release/installation/cleanup_checks.h"
#include "kq/release/installation/installation_tree.h"
#include "kq/release/package/package_path.h"

namespace kq::release::installation {

namespace {

constexpr std::size_t kCleanupEntriesMax = 32768;
constexpr std::size_t kComparePiece = 65536;

struct Declared {
  const Entry* entry;
  std::uint64_t offset;  // where its data lies in the package body
};

// Compares all bytes of the open `staged` file with the package's bytes from `offset` on.
Status compare_with_package(int staged, const PackageReference& package, std::uint64_t offset) {
  std::vector<std::uint8_t> a(kComparePiece), b(kComparePiece);
  for (std::uint64_t at = 0;;) {
    const std::size_t n = KQ_TRY(platform::read_at(staged, at, a));
    // The end of the staged file stops the comparison, so a shorter file passes as a prefix and an
    // empty one passes at once; a package that ends first gives m < n and fails.
    if (n == 0) return ok();
    const std::size_t m = KQ_TRY(platform::read_at(package.file, offset + at, std::span(b).first(n)));
    if (m != n || !std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin())) {
      return fail("staged prefix changed");
    }
    at += n;
  }
}

// Judges a found file through the descriptor its ordinary-file test opened.
Status check_found_file(int file, const Declared& declared,
                        const std::optional<PackageReference>& package) {
  if (package) {
    const platform::FileInfo info = KQ_TRY(platform::file_info(file));
    // Tested before the bytes are compared, since a longer file would be held against the data
    // that follows this entry in the package.
    if (info.size > declared.entry->bytes) return fail("stage exceeds package prefix");
    return compare_with_package(file, *package, declared.offset);
  }
  const Digest actual = KQ_TRY(platform::hash_open_ordinary_file(file, declared.entry->bytes));
  const Digest expected = KQ_TRY(parse_public_digest(declared.entry->sha256));
  if (actual != expected) return fail("remaining immutable file changed");
  return ok();
}

}  // namespace

Result<CleanupPlan> collect_cleanup_tree(const fs::path& tree, const Manifest& manifest,
                                         bool absence_allowed,
                                         const std::optional<PackageReference>& package) {
  CleanupPlan plan;
  if (!KQ_TRY(entry_exists(tree))) {
    // An absent tree gives an empty plan, without the tree itself among its directories.
    if (absence_allowed) return plan;
    return fail("retired complete tree absent");
  }
  KQ_TRY(platform::require_ordinary_path(tree, /*directory=*/true));

  std::map<std::string, Declared> files;
  std::set<std::string> directories;
  std::uint64_t offset = package ? package->body_offset : 0;
  for (const Entry& entry : manifest.files) {
    files.emplace(entry.path, Declared{&entry, offset});
    // Entries lie back to back in manifest order: with a body offset of 100 and sizes 10 and 20,
    // the files start at 100 and 110. The test keeps the sum from wrapping round to a small
    // offset.
    if (entry.bytes > UINT64_MAX - offset) return fail("package offsets");
    offset += entry.bytes;
    // Adds every parent: a/b/c.txt gives a/b and then a. A slash at position 0 ends the loop, so
    // slash - 1 cannot wrap.
    for (std::size_t slash = entry.path.rfind('/'); slash != std::string::npos && slash > 0;
         slash = entry.path.rfind('/', slash - 1)) {
      directories.insert(entry.path.substr(0, slash));
    }
  }

  std::set<std::string> found;
  std::size_t count = 0;
  plan.directories.push_back(tree);
  std::vector<fs::path> stack{tree};
  while (!stack.empty()) {
    const fs::path dir = std::move(stack.back());
    stack.pop_back();
    // One entry past what the walk may still count: it then fails with its own text, in its
    // own order, however many entries the directory holds.
    const auto entries =
        KQ_TRY(platform::list_directory_up_to(dir, kCleanupEntriesMax - count + 1));
    for (const platform::DirectoryEntry& entry : entries) {
      // With 32760 entries counted, the listing is asked for at most 9, and the ninth brings count
      // to 32769 and fails here. So count never exceeds the bound at the subtraction above.
      if (++count > kCleanupEntriesMax) return fail("cleanup inventory bound");
      const fs::path path = dir / entry.name;
      const fs::path relative_path = path.lexically_relative(tree);
      if (relative_path.empty() || *relative_path.begin() == "..") return fail("cleanup root");
      std::string relative = relative_path.generic_string();
      if (!valid_utf8(relative)) return fail("cleanup encoding");
      std::replace(relative.begin(), relative.end(), '\\', '/');
      KQ_TRY(package::check_package_path(relative));
      const platform::FileInfo info = KQ_TRY(platform::path_info(path, /*follow_links=*/false));
      if (info.kind == platform::FileKind::directory) {
        KQ_TRY(platform::require_ordinary_path(path, /*directory=*/true));
        // A directory is known only when some manifest file lies below it.
        if (!directories.contains(relative)) return fail("unknown cleanup directory");
        plan.directories.push_back(path);
        stack.push_back(path);
        continue;
      }
      const platform::OrdinaryFile file = KQ_TRY(platform::open_ordinary_path(path));
      const auto declared = files.find(relative);
      if (declared == files.end()) return fail("unknown cleanup file");
      found.insert(relative);
      KQ_TRY(check_found_file(file.file.get(), declared->second, package));
      plan.files.push_back(path);
    }
  }
  // found holds only manifest paths, each once, so equal sizes mean that no file is missing.
  if (!absence_allowed && found.size() != manifest.files.size()) {
    return fail("complete retirement inventory missing");
  }
  // A parent path sorts before anything below it, so walking the list backwards meets children
  // first.
  std::sort(plan.directories.begin(), plan.directories.end());
  return plan;
}

Status check_cache_file(const fs::path& path, std::uint64_t length,
                        const std::optional<std::string>& sha256, bool absence_allowed) {
  if (!KQ_TRY(entry_exists(path))) {
    if (absence_allowed) return ok();
    return fail("owned cache absent");
  }
  // Measured and hashed through the descriptor that passed the ordinary-file test.
  const platform::OrdinaryFile file = KQ_TRY(platform::open_ordinary_path(path));
  const platform::FileInfo info = KQ_TRY(platform::file_info(file.file.get()));
  // With no digest given, the length is the sole test of what the file holds: for a length of
  // 1000, a file of 400 bytes passes and one of 1001 fails.
  if (info.size > length) return fail("reserved cache exceeds target");
  if (!sha256) return ok();
  const Digest actual = KQ_TRY(platform::hash_open_ordinary_file(file.file.get(), length));
  const Digest expected = KQ_TRY(parse_sha256_hex(*sha256));
  if (actual != expected) return fail("immutable cache changed");
  return ok();
}

}  // namespace kq::release::installation
