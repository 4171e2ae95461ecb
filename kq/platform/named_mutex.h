// A mutex named across the processes of one user: a lock file named exactly after the mutex,
// in a directory of this user's that nobody else may enter, locked whole with flock. The
// directory is found from the user id alone, so two processes of one user meet at one lock
// whatever their environments say, and it lives where no other user can create it first and no
// cleaner of temporary files removes it (never in the shared /tmp). The
// kernel drops the lock when its holder ends, however it ends, so a dead holder never locks
// the name out; the file itself is never removed, so every process locks the same file.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "kq/base/error.h"
#include "kq/platform/unique_fd.h"

namespace kq::platform {

// Refusal of a lock directory or lock file that another user could reach or swap.
inline constexpr std::string_view kMutexNotPrivate = "mutex directory not private";

class NamedMutex {
 public:
  // This user's lock directory: "velquor-bootstrap" in the user's runtime directory
  // /run/user/<effective uid> when that is a real directory of this user's with mode 0700;
  // otherwise ".velquor-bootstrap" in the home directory that the password database names for
  // the user. Empty when neither can be used (kMutexNotPrivate from open).
  static std::string user_directory();

  // The same rule for `uid`, with the runtime directories under `runtime_root` (normally
  // "/run/user") and the home `home`: the home must be a directory that belongs to the user
  // or to root and that nobody else may write to, else kMutexNotPrivate.
  static Result<std::string> lock_directory_for(unsigned uid, std::string_view runtime_root,
                                                std::string_view home);

  // Opens the mutex `name` in the user's lock directory, creating the directory (mode 0700)
  // and the lock file when needed. The directory must be a real directory (not a symbolic
  // link) owned by this user with mode 0700, and the lock file a regular file, else
  // kMutexNotPrivate. A name that is not a plain file name fails with "mutex name"; OS
  // failures give their text. The mutex is not taken yet.
  static Result<NamedMutex> open(std::string_view name);
  // The same in another directory, for tests of the directory rules.
  static Result<NamedMutex> open_in(std::string_view directory, std::string_view name);

  // Takes the mutex without waiting: true when taken, false when another holder has it (in
  // this or another process). An OS failure gives its text.
  Result<bool> try_lock();

  // Releases the mutex when it is held.
  void unlock();

  // Releases the mutex, then closes the lock file.
  ~NamedMutex();
  NamedMutex(NamedMutex&& other) noexcept
      : fd_(std::move(other.fd_)), locked_(std::exchange(other.locked_, false)) {}
  NamedMutex& operator=(NamedMutex&& other) noexcept;
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

 private:
  explicit NamedMutex(UniqueFd fd) : fd_(std::move(fd)) {}

  UniqueFd fd_;
  bool locked_ = false;
};

}  // namespace kq::platform
