#include "kq/release/installation/failed_creation.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "kq/platform/directory_ops.h"
#include "kq/platform/file_ops.h"
#include "kq/platform/ordinary_file.h"
#include "kq/platform/unique_fd.h"
#include "kq/release/installation/installation_tree.h"
#include "kq/release/installation/plan_deletion.h"
#include "kq/release/records/install_frame.h"

namespace kq::release::installation {

namespace {

constexpr std::size_t kListingBound = 16;

// The entries creation makes in a directory: the name and whether it is a directory.
struct Allowed {
  std::string_view name;
  bool directory;
};

constexpr Allowed kStateEntries[] = {
    {"cache", true},           {"instance.owner", false},       {"install.bin", false},
    {"install.owner", false},  {"install.previous-pending", false},
    {"install.replacement", false}, {"staging", true},          {"trust", true},
};
constexpr Allowed kTrustEntries[] = {
    {"trust.bin", false},
    {"trust.owner", false},
    {"trust.previous-pending", false},
    {"trust.replacement", false},
};

// Whether `bytes` are a proper prefix of a frame of this writer: the writer's first bytes, and
// shorter than the header or than the header and the payload it declares.
bool incomplete_frame(ByteView bytes) {
  const std::size_t head = std::min(bytes.size(), kInstallWriterPrefix.size());
  if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head),
                  kInstallWriterPrefix.begin())) {
    return false;
  }
  if (bytes.size() < kInstallHeaderBytes) return true;
  const std::uint64_t declared = static_cast<std::uint64_t>(bytes[10]) |
                                 static_cast<std::uint64_t>(bytes[11]) << 8 |
                                 static_cast<std::uint64_t>(bytes[12]) << 16 |
                                 static_cast<std::uint64_t>(bytes[13]) << 24;
  return bytes.size() < kInstallHeaderBytes + declared;
}

// The files of `dir` when it holds only allowed entries, each ordinary, and every owner file
// empty; nothing when it holds anything else. Subdirectories are returned in `dirs`.
Result<std::optional<std::vector<fs::path>>> allowed_files(const fs::path& dir,
                                                           std::span<const Allowed> allowed,
                                                           std::vector<fs::path>& dirs) {
  auto listing = platform::list_directory(dir, kListingBound);
  if (!listing) return std::optional<std::vector<fs::path>>();
  std::vector<fs::path> files;
  for (const platform::DirectoryEntry& entry : *listing) {
    const auto match = std::find_if(allowed.begin(), allowed.end(),
                                    [&](const Allowed& a) { return a.name == entry.name; });
    if (match == allowed.end()) return std::optional<std::vector<fs::path>>();
    const fs::path path = dir / entry.name;
    if (match->directory != (entry.kind == platform::FileKind::directory)) {
      return std::optional<std::vector<fs::path>>();
    }
    if (match->directory) {
      if (!platform::require_ordinary_path(path, true)) return std::optional<std::vector<fs::path>>();
      dirs.push_back(path);
      continue;
    }
    // A file is measured through the descriptor that passed the ordinary-file test.
    auto file = platform::open_ordinary_path(path);
    if (!file) return std::optional<std::vector<fs::path>>();
    if (path.extension() == ".owner") {
      const auto info = KQ_TRY(platform::file_info(file->file.get()));
      if (info.size != 0) return std::optional<std::vector<fs::path>>();
    }
    files.push_back(path);
  }
  return std::optional<std::vector<fs::path>>(std::move(files));
}

Result<bool> empty_directory(const fs::path& dir) {
  if (!platform::require_ordinary_path(dir, true)) return false;
  auto listing = platform::list_directory(dir, 1);
  return listing && listing->empty();
}

}  // namespace

Result<bool> discard_failed_creation(const fs::path& root) {
  const fs::path state = root / kStateDirectory;
  if (!KQ_TRY(entry_exists(state))) return false;
  if (!platform::require_ordinary_path(state, true)) return false;
  if (KQ_TRY(entry_exists(root / kInstallPrevious))) return false;

  std::vector<fs::path> state_dirs;
  auto state_files = KQ_TRY(allowed_files(state, kStateEntries, state_dirs));
  if (!state_files) return false;
  std::vector<fs::path> trust_files;
  for (const fs::path& dir : state_dirs) {
    if (dir.filename() == "trust") {
      std::vector<fs::path> none;
      auto files = KQ_TRY(allowed_files(dir, kTrustEntries, none));
      if (!files || !none.empty()) return false;
      trust_files = std::move(*files);
    } else if (!KQ_TRY(empty_directory(dir))) {
      return false;
    }
  }
  const fs::path releases = root / kReleasesDirectory;
  const bool has_releases = KQ_TRY(entry_exists(releases));
  if (has_releases && !KQ_TRY(empty_directory(releases))) return false;

  // From here on every file is named from the root held now. Lock every file a holder would
  // keep locked; the locks last until the files are gone.
  HeldTree tree = KQ_TRY(HeldTree::hold(root));
  auto relative = [&](const fs::path& path) { return path.lexically_relative(root); };
  auto open_in_tree = [&](const fs::path& file,
                          platform::OpenOptions options) -> Result<platform::UniqueFd> {
    const int dir = KQ_TRY(tree.directory(relative(file).parent_path()));
    return platform::open_file_at(dir, file.filename().native(), options);
  };
  std::vector<platform::UniqueFd> locks;
  const fs::path install = root / kInstallFile;
  for (const std::vector<fs::path>* files : {&*state_files, &trust_files}) {
    for (const fs::path& file : *files) {
      if (file.extension() != ".owner" && file != install) continue;
      platform::UniqueFd fd = KQ_TRY(open_in_tree(
          file, {.access = platform::Access::read_write,
                 .disposition = platform::Disposition::open_existing}));
      KQ_TRY(platform::lock_exclusive(fd.get()));
      locks.push_back(std::move(fd));
    }
  }
  if (KQ_TRY(entry_exists(install))) {
    const platform::UniqueFd file = KQ_TRY(open_in_tree(install, {}));
    const Bytes bytes =
        KQ_TRY(platform::read_up_to(file.get(), platform::read_limit_for(kInstallFrameMax)));
    if (!incomplete_frame(bytes)) return false;
  }

  // Data files first, the owner files after them, then the directories, the state/ last.
  auto owner_last = [](const fs::path& a, const fs::path& b) {
    const bool a_owner = a.extension() == ".owner";
    const bool b_owner = b.extension() == ".owner";
    return a_owner != b_owner ? b_owner : a < b;
  };
  std::sort(trust_files.begin(), trust_files.end(), owner_last);
  std::sort(state_files->begin(), state_files->end(), owner_last);
  for (const fs::path& file : trust_files) KQ_TRY(tree.remove_file(relative(file), true));
  for (const fs::path& file : *state_files) KQ_TRY(tree.remove_file(relative(file), true));
  for (const fs::path& dir : state_dirs) KQ_TRY(tree.remove_directory(relative(dir), true));
  if (has_releases) KQ_TRY(tree.remove_directory(relative(releases), true));
  KQ_TRY(tree.remove_directory(relative(state), true));
  return true;
}

}  // namespace kq::release::installation
