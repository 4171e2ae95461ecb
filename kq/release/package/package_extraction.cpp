#include "kq/release/package/package_extraction.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <vector>

#include "kq/base/hex.h"
#include "kq/base/utf8.h"
#include "kq/platform/directory_ops.h"
#include "kq/platform/durable_publication.h"
#include "kq/platform/file_ops.h"
#include "kq/platform/ordinary_file.h"
#include "kq/platform/os_call.h"
#include "kq/release/channel/qualification_hooks.h"
#include "kq/release/package/file_flusher.h"
#include "kq/release/package/package_file.h"
#include "kq/release/package/release_tree.h"
#include "kq/release/trust/target_receipts.h"

namespace kq::release::package {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChunk = 65536;
constexpr mode_t kExecutableMode = 0755;
// Finished files are flushed by this many threads while the next ones are written.
constexpr std::size_t kFlushThreads = 8;

// Creates `directory` and its missing ancestors below `stage`, and records every directory
// from it up to the stage for the final flush.
Status make_parents(const fs::path& stage, const fs::path& directory, std::set<fs::path>& flush) {
  fs::path current = stage;
  for (const fs::path& component : directory.lexically_relative(stage)) {
    if (component == ".") break;
    current /= component;
    auto made = platform::path_info(current, /*follow_links=*/false);
    if (!made) KQ_TRY(platform::make_directory(current));
  }
  KQ_TRY(platform::require_ordinary_path(directory, /*directory=*/true));
  for (fs::path up = directory;; up = up.parent_path()) {
    flush.insert(up);
    if (up == stage || !up.has_relative_path()) break;
  }
  return ok();
}

// The stage's own name, which the qualification cut point is told.
Result<std::string> stage_identifier(const fs::path& stage) {
  const std::string name = stage.filename().string();
  if (name.empty() || !valid_utf8(name)) return fail("stage identifier");
  return name;
}

class Extraction {
 public:
  Extraction(const VerifiedPackage& package, const fs::path& stage)
      : package_(package), stage_(stage), buffer_(kChunk) {}

  Status run() {
    offset_ = package_.body_offset;
    flush_.insert(stage_);
    KQ_TRY(write_files());
    std::uint8_t extra = 0;
    if (KQ_TRY(platform::read_at(source(), offset_, {&extra, 1})) != 0) {
      return fail("package trailing bytes");
    }
    // std::set orders paths component by component: the stage first, each directory before
    // its subdirectories.
    for (const fs::path& directory : flush_) KQ_TRY(platform::sync_directory(directory));
    if (!stage_.has_relative_path() || stage_.parent_path().empty()) return fail("stage parent");
    return platform::sync_directory(stage_.parent_path());
  }

 private:
  // Writes the files in manifest order while a few threads flush the finished ones. The
  // failure reported is the one of the earliest file, as if each were flushed before the next
  // was begun; every file is flushed before the directories are.
  Status write_files() {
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

  // Writes one file and gives it back, complete and proven, to be flushed.
  Result<platform::UniqueFd> write_entry(const Entry& entry) {
    const fs::path target = stage_ / entry.path;
    const fs::path parent = target.parent_path();
    if (parent.empty()) return fail("package parent");
    KQ_TRY(make_parents(stage_, parent, flush_));
    platform::UniqueFd out = KQ_TRY(platform::open_file(
        target, {platform::Access::read_write, platform::Disposition::create_new}));
    if (entry.path.ends_with(".exe")) {
      KQ_TRY(platform::os_call(platform::Op::write,
                               [&] { return ::fchmod(out.get(), kExecutableMode); }));
    }
    Sha256 hasher;
    std::uint64_t left = entry.bytes;
    while (left > 0) {
      const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk));
      const std::span<std::uint8_t> chunk(buffer_.data(), size);
      KQ_TRY(read_exact_at(source(), offset_, chunk));
      KQ_TRY(platform::write_all(out.get(), chunk));
      hasher.update(chunk);
      offset_ += size;
      left -= size;
      if (left > 0 && !cut_evaluated_) {
        cut_evaluated_ = true;
        KQ_TRY(platform::sync_file(out.get()));
        const std::string name = KQ_TRY(stage_identifier(stage_));
        KQ_TRY(qualification_cut("stage_file_written", name));
      }
    }
    if (hex_lower(hasher.finish()) != entry.sha256) return fail("extracted file identity");
    return out;
  }

  // The body is read through the descriptor the package was hashed and its manifest read
  // through, never through its path again; every file is judged against that manifest.
  int source() const { return package_.file.get(); }

  const VerifiedPackage& package_;
  const fs::path& stage_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t offset_ = 0;
  std::set<fs::path> flush_;
  bool cut_evaluated_ = false;
};

}  // namespace

Status extract_package(const VerifiedPackage& package, const fs::path& stage,
                       const trust::TargetAuthorization& authorization) {
  const trust::LiveTarget live = KQ_TRY(trust::check_authorization_live(authorization));
  if (live.target != package.target || live.sha256 != package.sha256 ||
      live.bytes != package.bytes) {
    return fail("extraction requires identical live target");
  }
  // The file held since it was read, not whatever its path names now. Unchanged since then,
  // its remembered digest answers without a read; a write in place since is read and refused.
  const Digest digest =
      KQ_TRY(platform::hash_open_ordinary_file(package.file.get(), package.bytes));
  if (digest != package.sha256) return fail("package changed before extraction");
  if (auto checked = platform::check_publication_path(stage); !checked) {
    return fail(platform::trust_publication_error(std::move(checked).error()));
  }
  KQ_TRY(platform::make_directory(stage));

  KQ_TRY(Extraction(package, stage).run());
  return verify_release_tree(stage, package.manifest);
}

}  // namespace kq::release::package
