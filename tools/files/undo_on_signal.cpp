#include "tools/files/undo_on_signal.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "kq/base/error_text.h"

namespace kq::tools {
namespace {

enum Kind : int { kFile, kTree, kContents, kEmptyDirectory, kRenameBack };

// A slot's states. Only a slot that is `active` is undone, by whoever claims it first.
enum State : int { kFree, kFilling, kActive, kUndoing };

constexpr std::size_t kSlots = 64;
// Deeper trees than the kit makes are left below this depth.
constexpr int kTreeDepth = 24;

struct Slot {
  std::atomic<int> state{kFree};
  std::uint64_t order = 0;  // the registration's place: newer ones are undone first
  pid_t pid = 0;            // a forked child never undoes its parent's steps
  int kind = kFile;
  int directory = -1;  // owned by the registration
  char name[NAME_MAX + 1] = {};
  char original[NAME_MAX + 1] = {};
};

std::array<Slot, kSlots> g_slots;
std::atomic<std::uint64_t> g_order{0};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// ---- the handler's own steps: system calls alone ----

bool is_dot(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

void remove_entry(int directory, const char* name, int depth);

// Everything below the open directory `fd`. Entries removed while it is listed may shift what a
// listing gives next, so it is listed again from its start until a pass removes nothing.
void remove_below(int fd, int depth) {
  if (depth > kTreeDepth) return;
  alignas(8) char buffer[2048];
  for (bool removed = true; removed;) {
    removed = false;
    if (::lseek(fd, 0, SEEK_SET) != 0) return;
    for (;;) {
      const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
        at += entry->d_reclen;
        if (is_dot(entry->d_name)) continue;
        remove_entry(fd, entry->d_name, depth);
        removed = true;
      }
    }
  }
}

// The entry `name` of `directory`: a file (or a link, as itself), or a directory with all it holds.
void remove_entry(int directory, const char* name, int depth) {
  if (::unlinkat(directory, name, 0) == 0 || (errno != EISDIR && errno != EPERM)) return;
  const int fd = ::openat(directory, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  remove_below(fd, depth + 1);
  ::close(fd);
  ::unlinkat(directory, name, AT_REMOVEDIR);
}

void undo(const Slot& slot) {
  switch (slot.kind) {
    case kFile:
      ::unlinkat(slot.directory, slot.name, 0);
      break;
    case kTree:
      remove_entry(slot.directory, slot.name, 0);
      break;
    case kContents: {
      const int fd = ::openat(slot.directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) break;
      remove_below(fd, 0);
      ::close(fd);
      break;
    }
    case kEmptyDirectory:
      ::unlinkat(slot.directory, slot.name, AT_REMOVEDIR);
      break;
    case kRenameBack:
      ::renameat(slot.directory, slot.name, slot.directory, slot.original);
      break;
  }
}

void on_signal(int signal) {
  const int saved_errno = errno;
  const pid_t self = ::getpid();
  // Newest first: each step's undo meets the state the steps before it left.
  for (std::uint64_t below = UINT64_MAX;;) {
    Slot* next = nullptr;
    for (Slot& slot : g_slots) {
      if (slot.state.load() != kActive || slot.pid != self || slot.order >= below) continue;
      if (next == nullptr || slot.order > next->order) next = &slot;
    }
    if (next == nullptr) break;
    below = next->order;
    int active = kActive;
    if (next->state.compare_exchange_strong(active, kUndoing)) undo(*next);
  }
  // The default action, as if the signal had not been caught: it is blocked while this runs, so
  // it is taken once the handler returns.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  ::sigaction(signal, &action, nullptr);
  ::raise(signal);
  errno = saved_errno;
}

void install_handler() {
  struct sigaction action {};
  action.sa_handler = on_signal;
  ::sigemptyset(&action.sa_mask);
  for (int signal : kSignals) ::sigaddset(&action.sa_mask, signal);
  for (int signal : kSignals) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0) continue;
    if (current.sa_handler != SIG_DFL || (current.sa_flags & SA_SIGINFO) != 0) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

std::once_flag g_installed;

}  // namespace

Result<UndoOnSignal> UndoOnSignal::make(int kind, int directory, std::string_view name, std::string_view original) {
  if (name.size() > NAME_MAX || original.size() > NAME_MAX) return fail(os_error(ENAMETOOLONG));
  std::call_once(g_installed, install_handler);
  for (std::size_t i = 0; i < kSlots; ++i) {
    Slot& slot = g_slots[i];
    int free = kFree;
    if (!slot.state.compare_exchange_strong(free, kFilling)) continue;
    slot.directory = ::fcntl(directory, F_DUPFD_CLOEXEC, 0);
    if (slot.directory < 0) {
      const int error = errno;
      slot.state.store(kFree);
      return fail(os_error(error));
    }
    slot.kind = kind;
    slot.pid = ::getpid();
    // An empty view may have no characters at all to copy from.
    if (!name.empty()) std::memcpy(slot.name, name.data(), name.size());
    slot.name[name.size()] = 0;
    if (!original.empty()) std::memcpy(slot.original, original.data(), original.size());
    slot.original[original.size()] = 0;
    slot.order = ++g_order;
    slot.state.store(kActive);
    return UndoOnSignal(static_cast<int>(i));
  }
  return fail("too many outputs under way");
}

Result<UndoOnSignal> UndoOnSignal::remove_file(int directory, std::string_view name) {
  return make(kFile, directory, name, {});
}

Result<UndoOnSignal> UndoOnSignal::remove_tree(int directory, std::string_view name) {
  return make(kTree, directory, name, {});
}

Result<UndoOnSignal> UndoOnSignal::remove_contents(int directory) { return make(kContents, directory, {}, {}); }

Result<UndoOnSignal> UndoOnSignal::remove_empty_directory(int directory, std::string_view name) {
  return make(kEmptyDirectory, directory, name, {});
}

Result<UndoOnSignal> UndoOnSignal::rename_back(int directory, std::string_view name, std::string_view original) {
  return make(kRenameBack, directory, name, original);
}

UndoOnSignal& UndoOnSignal::operator=(UndoOnSignal&& other) noexcept {
  if (this != &other) {
    drop();
    slot_ = other.slot_;
    other.slot_ = -1;
  }
  return *this;
}

void UndoOnSignal::drop() {
  if (slot_ < 0) return;
  Slot& slot = g_slots[static_cast<std::size_t>(slot_)];
  slot_ = -1;
  // Claimed before the descriptor goes, so that the handler never uses it after; a slot the
  // handler is undoing is its own until the process ends.
  int active = kActive;
  if (!slot.state.compare_exchange_strong(active, kFilling)) return;
  ::close(slot.directory);
  slot.directory = -1;
  slot.state.store(kFree);
}

UndoOnSignal::Held::Held() {
  sigset_t blocked;
  ::sigemptyset(&blocked);
  for (int signal : kSignals) ::sigaddset(&blocked, signal);
  ::pthread_sigmask(SIG_BLOCK, &blocked, &saved_);
}

UndoOnSignal::Held::~Held() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace kq::tools
