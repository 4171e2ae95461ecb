/*
 * Finds a directory that only the user can enter, opens a lock file in it and takes that file with
 * flock. open derives the directory from the effective uid and passes it to open_in, which proves
 * first the directory and then the file through their descriptors before it hands out an untaken
 * mutex. From then on the object carries just the descriptor and locked_, which says whether this
 * object holds the lock; try_lock, unlock and the moves keep the two in step. Before many of the
 * system calls injected_errno may supply an error, which is reported like a real one.
 */
#include "kq/platform/named_mutex.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "kq/base/error_text.h"
#include "kq/platform/fault.h"

namespace kq::platform {
namespace {

constexpr mode_t kPrivateDirectoryMode = 0700;
constexpr std::size_t kNameMaxBytes = 255;

// A NUL is refused because the name reaches openat as a C string, where "a\0b" would end after "a"
// and name another mutex.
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
  // Only a directory made by this call gets its mode mended; one found with another mode is
  // refused.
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
  // With umask 0277, for example, mkdir leaves 0700 & ~0277 = 0500.
  if (created && (st.st_mode & 0777) != kPrivateDirectoryMode) {
    // The creation mode went through the umask; the directory is ours, so set it exactly.
    if (const int err = injected_errno(Op::mkdir)) return fail(os_error(err));
    if (::fchmod(dir.get(), kPrivateDirectoryMode) != 0) return fail(os_error(errno));
    // Keeps the file type bits and brings the copy up to date, so that the check below passes
    // without a second fstat.
    st.st_mode = (st.st_mode & ~mode_t{0777}) | kPrivateDirectoryMode;
  }
  if ((st.st_mode & 0777) != kPrivateDirectoryMode) return fail(std::string(kMutexNotPrivate));
  return dir;
}

constexpr std::string_view kRuntimeRoot = "/run/user";
constexpr std::string_view kRuntimeLockDirectory = "velquor-bootstrap";
constexpr std::string_view kHomeLockDirectory = ".velquor-bootstrap";

// The home directory that the password database names for `uid`, or empty.
std::string home_of(uid_t uid) {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  for (;;) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    const int error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    // Doubles from 16384 to at most 1 MiB, six steps; ERANGE at that size ends in the empty result
    // below.
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr || found->pw_dir == nullptr) return {};
    return found->pw_dir;
  }
}

// Whether `path` is a real directory (not a link) of `uid` with mode 0700.
bool private_directory_of(const std::string& path, uid_t uid) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 0777) == kPrivateDirectoryMode;
}

}  // namespace

Result<std::string> NamedMutex::lock_directory_for(unsigned uid, std::string_view runtime_root,
                                                   std::string_view home) {
  const std::string runtime = std::string(runtime_root) + "/" + std::to_string(uid);
  if (private_directory_of(runtime, uid)) {
    return runtime + "/" + std::string(kRuntimeLockDirectory);
  }
  // A home that another user may write to would let them swap the lock directory away.
  struct stat st {};
  // stat follows a link, so the directory it leads to is judged. The mask 022 is write for group
  // and others: 0755 passes, 0775 is refused.
  if (home.empty() || home.front() != '/' || ::stat(std::string(home).c_str(), &st) != 0 ||
      !S_ISDIR(st.st_mode) || (st.st_uid != uid && st.st_uid != 0) || (st.st_mode & 022) != 0) {
    return fail(std::string(kMutexNotPrivate));
  }
  std::string directory(home);
  if (directory.back() != '/') directory += '/';
  return directory + std::string(kHomeLockDirectory);
}

std::string NamedMutex::user_directory() {
  const uid_t uid = ::geteuid();
  return lock_directory_for(uid, kRuntimeRoot, home_of(uid)).value_or("");
}

Result<NamedMutex> NamedMutex::open(std::string_view name) {
  const uid_t uid = ::geteuid();
  const std::string directory = KQ_TRY(lock_directory_for(uid, kRuntimeRoot, home_of(uid)));
  return open_in(directory, name);
}

Result<NamedMutex> NamedMutex::open_in(std::string_view directory, std::string_view name) {
  // Comes before anything is touched, so a bad name leaves no directory behind.
  if (!plain_file_name(name)) return fail("mutex name");
  const UniqueFd dir = KQ_TRY(open_private_directory(std::string(directory)));

  if (const int err = injected_errno(Op::open)) return fail(os_error(err));
  const std::string file(name);
  // Opened relative to the proved descriptor, so a directory put at the path meanwhile changes
  // nothing. The type is known only after fstat, hence the flags against waiting on a device or
  // gaining a controlling terminal.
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
  // Holding is not counted: after two calls one unlock releases.
  if (locked_) return true;
  if (const int err = injected_errno(Op::lock)) {
    if (err == EWOULDBLOCK) return false;
    return fail(os_error(err));
  }
  for (;;) {
    // flock belongs to the open file description, and each open_in makes its own, so two objects
    // in one process exclude each other as well.
    if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) {
      locked_ = true;
      return true;
    }
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) return fail(os_error(errno));
  }
}

void NamedMutex::unlock() {
  // A moved-from object has locked_ false and stops here, without using its given-up descriptor.
  if (!locked_) return;
  ::flock(fd_.get(), LOCK_UN);
  locked_ = false;
}

// Runs before fd_ is closed. Closing alone would leave the lock in place while a forked process
// still has a duplicate of the descriptor.
NamedMutex::~NamedMutex() { unlock(); }

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
  // Without this test a self-move would release the lock it should keep.
  if (this != &other) {
    unlock();
    fd_ = std::move(other.fd_);
    locked_ = std::exchange(other.locked_, false);
  }
  return *this;
}

}  // namespace kq::platform
