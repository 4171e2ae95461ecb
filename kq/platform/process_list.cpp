#include "kq/platform/process_list.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <string_view>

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

// The image path of `pid` from its exe link. The kernel marks an image whose file was deleted
// with a suffix; it is dropped only when the image really has no link left, so that a file
// whose own name ends that way keeps its name.
std::expected<std::string, int> image_path(std::uint32_t pid) {
  auto link = read_proc_link(proc_path(pid, "exe"));
  if (!link) return link;
  if (link->ends_with(kDeletedSuffix)) {
    if (const int err = injected_errno(Op::stat)) return std::unexpected(err);
    struct stat st {};
    if (::stat(proc_path(pid, "exe").c_str(), &st) != 0) return std::unexpected(errno);
    if (st.st_nlink == 0) link->resize(link->size() - kDeletedSuffix.size());
  }
  return link;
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
