#include "kq/platform/process_list.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <memory>
#include <string_view>
#include <utility>

#include "kq/base/error_text.h"
#include "kq/platform/fault.h"
#include "kq/platform/process_proc_file.h"

namespace kq::platform {
namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";
constexpr std::size_t kShortNameFileBound = 64;

std::string proc_path(std::uint32_t pid, std::string_view leaf) {
  std::string path = "/proc/" + std::to_string(pid);
  path += '/';
  path += leaf;
  return path;
}

// The exe link of `pid` and its target. A process whose first thread has ended shows no image
// there while its other threads still run; the link of one of them stands in. ENOENT when no
// thread shows one (a kernel thread, or a process that has ended).
std::expected<std::pair<std::string, std::string>, int> exe_link(std::uint32_t pid) {
  std::string link = proc_path(pid, "exe");
  auto target = read_proc_link(link);
  if (target) return std::pair{std::move(link), std::move(*target)};
  if (target.error() != ENOENT) return std::unexpected(target.error());

  if (const int err = injected_errno(Op::proc)) return std::unexpected(err);
  struct CloseDir {
    void operator()(DIR* dir) const { ::closedir(dir); }
  };
  const std::unique_ptr<DIR, CloseDir> tasks(::opendir(proc_path(pid, "task").c_str()));
  if (!tasks) return std::unexpected(errno);
  for (;;) {
    if (const int err = injected_errno(Op::proc)) return std::unexpected(err);
    errno = 0;
    const dirent* entry = ::readdir(tasks.get());
    if (entry == nullptr) return std::unexpected(errno != 0 ? errno : ENOENT);
    if (entry->d_name[0] == '.') continue;
    link = proc_path(pid, "task/" + std::string(entry->d_name) + "/exe");
    target = read_proc_link(link);
    if (target) return std::pair{std::move(link), std::move(*target)};
    if (target.error() != ENOENT) return std::unexpected(target.error());
  }
}

// The image path of `pid`. The kernel marks an image whose file was deleted with a suffix; it
// is dropped only when the image really has no link left, so that a file whose own name ends
// that way keeps its name.
std::expected<std::string, int> image_path(std::uint32_t pid) {
  auto found = exe_link(pid);
  if (!found) return std::unexpected(found.error());
  auto& [link, path] = *found;
  if (path.ends_with(kDeletedSuffix)) {
    if (const int err = injected_errno(Op::stat)) return std::unexpected(err);
    struct stat st {};
    if (::stat(link.c_str(), &st) != 0) return std::unexpected(errno);
    if (st.st_nlink == 0) path.resize(path.size() - kDeletedSuffix.size());
  }
  return std::move(path);
}

std::string final_component(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool vanished(int err) { return err == ENOENT || err == ESRCH; }

}  // namespace

struct ProcessSnapshot::State {
  DIR* dir = nullptr;
  ~State() {
    if (dir != nullptr) ::closedir(dir);
  }
};

ProcessSnapshot::ProcessSnapshot(std::unique_ptr<State> state) : state_(std::move(state)) {}
ProcessSnapshot::ProcessSnapshot(ProcessSnapshot&&) noexcept = default;
ProcessSnapshot& ProcessSnapshot::operator=(ProcessSnapshot&&) noexcept = default;
ProcessSnapshot::~ProcessSnapshot() = default;

Result<ProcessSnapshot> ProcessSnapshot::open() {
  if (const int err = injected_errno(Op::proc)) return fail(os_error(err));
  auto state = std::make_unique<State>();
  state->dir = ::opendir("/proc");
  if (state->dir == nullptr) return fail(os_error(errno));
  return ProcessSnapshot(std::move(state));
}

Result<std::optional<ProcessEntry>> ProcessSnapshot::next() {
  for (;;) {
    if (const int err = injected_errno(Op::list)) return fail(os_error(err));
    errno = 0;
    const dirent* entry = ::readdir(state_->dir);
    if (entry == nullptr) {
      if (errno != 0) return fail(os_error(errno));
      return std::nullopt;
    }
    const std::string_view text(entry->d_name);
    std::uint32_t pid = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (ec != std::errc() || ptr != text.data() + text.size() || pid == 0) continue;

    auto path = image_path(pid);
    if (path) return ProcessEntry{pid, final_component(*path), true};
    if (vanished(path.error())) continue;
    // The executable of another user's process cannot be read; its short name can.
    auto short_name = read_proc_file(proc_path(pid, "comm"), kShortNameFileBound);
    if (short_name) {
      while (!short_name->empty() && short_name->back() == '\n') short_name->pop_back();
      return ProcessEntry{pid, std::move(*short_name), false};
    }
    if (vanished(short_name.error())) continue;
    return fail(os_error(short_name.error()));
  }
}

Result<std::string> process_image_path(std::uint32_t pid) {
  auto path = image_path(pid);
  if (!path) return fail(os_error(path.error()));
  return std::move(*path);
}

}  // namespace kq::platform
