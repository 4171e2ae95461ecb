#include "kq/platform/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kq/base/error_text.h"
#include "kq/platform/fault.h"

namespace kq::platform {
namespace {

constexpr mode_t kPrivateDirectoryMode = 0700;
constexpr std::size_t kNameMaxBytes = 255;

bool plain_file_name(std::string_view name) {
  return !name.empty() && name.size() <= kNameMaxBytes && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

Status check_owner(const struct stat& st) {
  if (st.st_uid != ::geteuid()) return fail(std::string(kMutexNotPrivate));
  return ok();
}

// Opens the lock directory, making it when it does not exist, and proves it private.
Result<UniqueFd> open_private_directory(const std::string& directory) {
  bool created = false;
  if (const int err = injected_errno(Op::mkdir)) return fail(os_error(err));
  if (::mkdir(directory.c_str(), kPrivateDirectoryMode) == 0) {
    created = true;
  } else if (errno != EEXIST) {
    return fail(os_error(errno));
  }

  if (const int err = injected_errno(Op::open)) return fail(os_error(err));
  UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir) {
    // A symbolic link, or something other than a directory, in the directory's place.
    if (errno == ELOOP || errno == ENOTDIR) return fail(std::string(kMutexNotPrivate));
    return fail(os_error(errno));
  }

  if (const int err = injected_errno(Op::stat)) return fail(os_error(err));
  struct stat st {};
  if (::fstat(dir.get(), &st) != 0) return fail(os_error(errno));
  KQ_TRY(check_owner(st));
  if (created && (st.st_mode & 0777) != kPrivateDirectoryMode) {
    // The creation mode went through the umask; the directory is ours, so set it exactly.
    if (const int err = injected_errno(Op::mkdir)) return fail(os_error(err));
    if (::fchmod(dir.get(), kPrivateDirectoryMode) != 0) return fail(os_error(errno));
    st.st_mode = (st.st_mode & ~mode_t{0777}) | kPrivateDirectoryMode;
  }
  if ((st.st_mode & 0777) != kPrivateDirectoryMode) return fail(std::string(kMutexNotPrivate));
  return dir;
}

}  // namespace

std::string NamedMutex::user_directory() {
  return "/tmp/velquor-" + std::to_string(::geteuid());
}

Result<NamedMutex> NamedMutex::open(std::string_view name) {
  return open_in(user_directory(), name);
}

Result<NamedMutex> NamedMutex::open_in(std::string_view directory, std::string_view name) {
  if (!plain_file_name(name)) return fail("mutex name");
  const UniqueFd dir = KQ_TRY(open_private_directory(std::string(directory)));

  if (const int err = injected_errno(Op::open)) return fail(os_error(err));
  const std::string file(name);
  UniqueFd fd(::openat(dir.get(), file.c_str(),
                       O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600));
  if (!fd) {
    if (errno == ELOOP) return fail(std::string(kMutexNotPrivate));
    return fail(os_error(errno));
  }
  if (const int err = injected_errno(Op::stat)) return fail(os_error(err));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(os_error(errno));
  if (!S_ISREG(st.st_mode)) return fail(std::string(kMutexNotPrivate));
  KQ_TRY(check_owner(st));
  return NamedMutex(std::move(fd));
}

Result<bool> NamedMutex::try_lock() {
  if (locked_) return true;
  if (const int err = injected_errno(Op::lock)) {
    if (err == EWOULDBLOCK) return false;
    return fail(os_error(err));
  }
  for (;;) {
    if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) {
      locked_ = true;
      return true;
    }
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) return fail(os_error(errno));
  }
}

void NamedMutex::unlock() {
  if (!locked_) return;
  ::flock(fd_.get(), LOCK_UN);
  locked_ = false;
}

NamedMutex::~NamedMutex() { unlock(); }

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
  if (this != &other) {
    unlock();
    fd_ = std::move(other.fd_);
    locked_ = std::exchange(other.locked_, false);
  }
  return *this;
}

}  // namespace kq::platform
