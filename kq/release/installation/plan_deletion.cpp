#include "kq/release/installation/plan_deletion.h"

#include "kq/platform/directory_ops.h"
#include "kq/platform/file_ops.h"
#include "kq/platform/ordinary_file.h"
#include "kq/release/installation/work.h"

namespace kq::release::installation {

Status delete_file_durably(const std::filesystem::path& path) {
  KQ_TRY(platform::remove_file(path));
  return platform::sync_directory(path.parent_path());
}

Status delete_plan(const Installation& installation, const CleanupPlan& plan,
                   std::string_view file_cut, std::string_view directory_cut) {
  for (const std::filesystem::path& file : plan.files) {
    KQ_TRY(platform::require_ordinary_path(file, /*directory=*/false));
    KQ_TRY(delete_file_durably(file));
    KQ_TRY(mutation_cut(installation, file_cut));
  }
  for (auto dir = plan.directories.rbegin(); dir != plan.directories.rend(); ++dir) {
    KQ_TRY(platform::require_ordinary_path(*dir, /*directory=*/true));
    KQ_TRY(platform::remove_directory(*dir));
    KQ_TRY(platform::sync_directory(dir->parent_path()));
    KQ_TRY(mutation_cut(installation, directory_cut));
  }
  return ok();
}

}  // namespace kq::release::installation
