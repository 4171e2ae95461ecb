#include "kq/release/package/package_extraction.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <vector>

#include "kq/base/hex.h"
#include "kq/base/utf8.h"
#include "kq/platform/directory_ops.h"
#include "kq/platform/file_ops.h"
#include "kq/platform/ordinary_file.h"
#include "kq/platform/os_call.h"
#include "kq/release/channel/qualification_hooks.h"
#include "kq/release/package/file_flusher.h"
#include "kq/release/package/package_file.h"
#include "kq/release/package/package_view.h"
#include "kq/release/package/release_tree.h"
#include "kq/release/trust/target_receipts.h"

namespace kq::release::package {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChunk = 65536;
constexpr mode_t kExecutableMode = 0755;
// Finished files are flushed by this many threads while the next ones are written.
constexpr std::size_t kFlushThreads = 8;

// A directory of the stage held open while entries are made in it: its path relative to the
// stage ("" for the stage itself) and its descriptor (O_PATH).
struct HeldStageDirectory {
  fs::path relative;
  platform::UniqueFd fd;
};

// Opens the directory `name` of the held directory `parent` for the steps below it, making it
// first when it is missing. A link or a file in its place fails with the ordinary-path texts.
Result<platform::UniqueFd> make_or_open_directory(int parent, const std::string& name) {
  if (!platform::path_info_at(parent, name, /*follow_links=*/false)) {
    KQ_TRY(platform::make_directory_at(parent, name));
  }
  return platform::open_ordinary_directory_at(parent, name);
}

// This extraction's own new file, whose bytes failed their digest, removed from the directory
// it was created in (when that name still holds it), so that the stage stays a prefix of the
// package and its owner's cleanup can clear it.
void remove_refused_file(int directory, const std::string& name, int file) {
  const auto created = platform::file_info(file);
  const auto named = platform::path_info_at(directory, name, /*follow_links=*/false);
  if (!created || !named || created->device != named->device || created->inode != named->inode) {
    return;
  }
  if (platform::remove_file_at(directory, name)) (void)platform::sync_directory_at(directory);
}

// The stage's own name, which the qualification cut point is told.
Result<std::string> stage_identifier(const fs::path& stage) {
  const std::string name = stage.filename().string();
  if (name.empty() || !valid_utf8(name)) return fail("stage identifier");
  return name;
}

// Every declared file read from the package's body in manifest order and proven against its
// declared length and digest, then the body's end: written into a stage as it is read, or only
// proven, where it lies, for a view of the package that the release tree's checks then read.
class Extraction {
 public:
  // `stage` was made in the held directory `stage_parent` and is held as `held_stage`: every
  // entry below it is made, created and flushed from there, never by its whole path.
  Extraction(const VerifiedPackage& package, const fs::path& stage, int stage_parent,
             platform::UniqueFd held_stage)
      : package_(package), stage_(stage), stage_parent_(stage_parent), buffer_(kChunk) {
    held_.push_back({fs::path(), std::move(held_stage)});
  }

  // Nothing is written: each file is added to `view`, whose root stands for the stage.
  Extraction(const VerifiedPackage& package, PackageView& view)
      : package_(package), stage_(view.root()), stage_parent_(-1), view_(&view), buffer_(kChunk) {}

  Status run() {
    offset_ = package_.body_offset;
    flush_.insert(fs::path());
    KQ_TRY(write_files());
    std::uint8_t extra = 0;
    if (KQ_TRY(platform::read_at(source(), offset_, {&extra, 1})) != 0) {
      return fail("package trailing bytes");
    }
    if (view_ != nullptr) return ok();
    KQ_TRY(flush_directories());
    if (!stage_.has_relative_path() || stage_.parent_path().empty()) return fail("stage parent");
    return platform::sync_directory_at(stage_parent_);
  }

 private:
  // Writes the files in manifest order while a few threads flush the finished ones. The
  // failure reported is the one of the earliest file, as if each were flushed before the next
  // was begun; every file is flushed before the directories are.
  Status write_files() {
    if (view_ != nullptr) {
      for (const Entry& entry : package_.manifest.files) KQ_TRY(write_entry(entry));
      return ok();
    }
    std::optional<std::pair<std::size_t, Error>> failed;
    {
      FileFlusher flusher(kFlushThreads);
      const auto& files = package_.manifest.files;
      for (std::size_t i = 0; i < files.size(); ++i) {
        auto written = write_entry(files[i]);
        if (!written) {
          failed.emplace(i, std::move(written).error());
          break;
        }
        flusher.submit(i, std::move(*written));
      }
      auto flush_failed = flusher.finish();
      if (flush_failed && (!failed || flush_failed->first < failed->first)) failed = flush_failed;
    }
    if (failed) return fail(std::move(failed->second));
    return ok();
  }

  // The held directory at `relative` below the stage, made where it is missing. The directories
  // held are those of the path to the last file's directory: the manifest lists its paths in
  // ascending byte order, so the files of one directory come together and each directory is
  // made and opened once, and recorded for the final flush when it is.
  Result<int> enter(const fs::path& relative) {
    std::vector<fs::path> wanted{fs::path()};
    for (const fs::path& component : relative) wanted.push_back(wanted.back() / component);
    std::size_t kept = 1;
    while (kept < held_.size() && kept < wanted.size() && held_[kept].relative == wanted[kept]) {
      ++kept;
    }
    held_.resize(kept);
    for (; kept < wanted.size(); ++kept) {
      platform::UniqueFd fd = KQ_TRY(
          make_or_open_directory(held_.back().fd.get(), wanted[kept].filename().native()));
      held_.push_back({wanted[kept], std::move(fd)});
      flush_.insert(wanted[kept]);
    }
    return held_.back().fd.get();
  }

  // Writes one file and gives it back, complete and proven, to be flushed; for a view, adds it
  // where it lies (no descriptor is given back).
  Result<platform::UniqueFd> write_entry(const Entry& entry) {
    const fs::path relative(entry.path);
    if ((stage_ / relative).parent_path().empty()) return fail("package parent");
    int directory = -1;
    std::string name;
    platform::UniqueFd out;
    if (view_ != nullptr) {
      // The digest the view proves every later read against is the one proven below (a text that
      // is no digest fails there, as on disk).
      KQ_TRY(view_->add_file(entry.path, offset_, entry.bytes, parse_sha256_hex(entry.sha256).value_or(Digest{})));
    } else {
      directory = KQ_TRY(enter(relative.parent_path()));
      name = relative.filename().native();
      out = KQ_TRY(platform::open_file_at(
          directory, name, {platform::Access::read_write, platform::Disposition::create_new}));
      if (entry.path.ends_with(".exe")) {
        KQ_TRY(platform::os_call(platform::Op::write,
                                 [&] { return ::fchmod(out.get(), kExecutableMode); }));
      }
    }
    Sha256 hasher;
    std::uint64_t left = entry.bytes;
    while (left > 0) {
      const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk));
      const std::span<std::uint8_t> chunk(buffer_.data(), size);
      KQ_TRY(read_exact_at(source(), offset_, chunk));
      if (out) KQ_TRY(platform::write_all(out.get(), chunk));
      hasher.update(chunk);
      offset_ += size;
      left -= size;
      // The cut point is the stage's: a view has none.
      if (out && left > 0 && !cut_evaluated_) {
        cut_evaluated_ = true;
        KQ_TRY(platform::sync_file(out.get()));
        const std::string identifier = KQ_TRY(stage_identifier(stage_));
        KQ_TRY(qualification_cut("stage_file_written", identifier));
      }
    }
    if (hex_lower(hasher.finish()) != entry.sha256) {
      if (out) remove_refused_file(directory, name, out.get());
      return fail("extracted file identity");
    }
    return out;
  }

  // Flushes every directory made or used, in ascending order of their paths compared component
  // by component: the stage first, each directory before its subdirectories. Each is opened
  // from its parent, held from the stage down, so what is flushed is the stage's own tree.
  Status flush_directories() {
    held_.resize(1);
    for (const fs::path& directory : flush_) {
      if (directory.empty()) {
        KQ_TRY(platform::sync_directory_at(held_.front().fd.get()));
        continue;
      }
      while (held_.size() > 1 && held_.back().relative != directory.parent_path()) {
        held_.pop_back();
      }
      platform::UniqueFd fd = KQ_TRY(platform::open_ordinary_directory_at(
          held_.back().fd.get(), directory.filename().native()));
      KQ_TRY(platform::sync_directory_at(fd.get()));
      held_.push_back({directory, std::move(fd)});
    }
    return ok();
  }

  // The body is read through the descriptor the package was hashed and its manifest read
  // through, never through its path again; every file is judged against that manifest.
  int source() const { return package_.file.get(); }

  const VerifiedPackage& package_;
  const fs::path& stage_;
  const int stage_parent_;
  PackageView* const view_ = nullptr;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t offset_ = 0;
  // The stage, then the directories down to the one entered last.
  std::vector<HeldStageDirectory> held_;
  // Relative to the stage, "" for the stage itself.
  std::set<fs::path> flush_;
  bool cut_evaluated_ = false;
};

// What both sides check before a file is read: the authorization, and the package file held since
// it was read, not whatever its path names now. Unchanged since then, its remembered digest
// answers without a read; a write in place since is read and refused.
Status check_extraction_source(const VerifiedPackage& package, const trust::TargetAuthorization& authorization) {
  const trust::LiveTarget live = KQ_TRY(trust::check_authorization_live(authorization));
  if (live.target != package.target || live.sha256 != package.sha256 ||
      live.bytes != package.bytes) {
    return fail("extraction requires identical live target");
  }
  const Digest digest =
      KQ_TRY(platform::hash_open_ordinary_file(package.file.get(), package.bytes));
  if (digest != package.sha256) return fail("package changed before extraction");
  return ok();
}

}  // namespace

Status extract_package(const VerifiedPackage& package, const fs::path& stage,
                       const trust::TargetAuthorization& authorization) {
  KQ_TRY(check_extraction_source(package, authorization));
  // The stage's path is tested once; the stage is made in the directory that test holds, and
  // everything below it is made from the stage as held right after.
  const platform::HeldPath parent = KQ_TRY(platform::hold_parent_of(stage));
  KQ_TRY(platform::make_directory_at(parent.parent.get(), parent.name));
  platform::UniqueFd held_stage =
      KQ_TRY(platform::open_ordinary_directory_at(parent.parent.get(), parent.name));

  KQ_TRY(Extraction(package, stage, parent.parent.get(), std::move(held_stage)).run());
  return verify_release_tree(stage, package.manifest);
}

Status check_package_extraction(const VerifiedPackage& package, const trust::TargetAuthorization& authorization) {
  KQ_TRY(check_extraction_source(package, authorization));
  // The package seen as a directory at its own path, which no check of the view ever looks up.
  std::error_code ec;
  const fs::path root = fs::absolute(package.path, ec).lexically_normal();
  if (ec || !root.has_relative_path()) return fail("stage parent");
  PackageView view(root, package.file.get());
  KQ_TRY(Extraction(package, view).run());
  return verify_release_tree(view, view.root(), package.manifest);
}

}  // namespace kq::release::package
