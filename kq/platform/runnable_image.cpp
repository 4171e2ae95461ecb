/*
 * Tells from an open descriptor whether execve would take a file as a native program.
 * check_runnable_image tests permission, file kind and mount flags, then
 * native_program_interpreter reads the head of the file and leaves the verdict to elf_interpreter.
 * check_native_program makes the same read but drops the interpreter's name.
 */
#include "kq/platform/runnable_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "kq/base/error_text.h"
#include "kq/platform/os_call.h"

namespace kq::platform {
namespace {

// The refusal execve would give.
auto exec_error(int err) { return fail(os_error(err)); }

}  // namespace

Result<std::optional<std::string>> native_program_interpreter(int image, const ElfMachine& expected) {
  struct stat status {};
  KQ_TRY(os_call(Op::stat, [&] { return ::fstat(image, &status); }));
  const std::uint64_t size = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(
      std::min<std::uint64_t>(size, kElfImageHeadBytes)));
  std::size_t got = 0;
  while (got < bytes.size()) {
    // pread takes its position as an argument, so the descriptor's own offset stays put and a
    // short read goes on at `got`.
    const ssize_t n = KQ_TRY(os_call(Op::read, [&] {
      return ::pread(image, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    }));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // A file that ended before its length was reached is judged by the bytes it had.
  return elf_interpreter(ByteView(bytes.data(), got), got < bytes.size() ? got : size, expected);
}

Status check_native_program(int image, const ElfMachine& expected) {
  KQ_TRY(native_program_interpreter(image, expected));
  return ok();
}

Result<std::optional<std::string>> check_runnable_image(int image) {
  // AT_EMPTY_PATH tests the descriptor itself rather than a path, and AT_EACCESS uses the
  // effective ids, as execve does.
  KQ_TRY(os_call(Op::stat,
                 [&] { return ::faccessat(image, "", X_OK, AT_EACCESS | AT_EMPTY_PATH); }));
  struct stat status {};
  KQ_TRY(os_call(Op::stat, [&] { return ::fstat(image, &status); }));
  // A directory can carry execute permission too, so passing the test above does not settle the
  // kind.
  if (!S_ISREG(status.st_mode)) return exec_error(EACCES);
  struct statvfs volume {};
  KQ_TRY(os_call(Op::stat, [&] { return ::fstatvfs(image, &volume); }));
  // Permission bits do not show a noexec mount, so the volume is asked separately.
  if ((volume.f_flag & ST_NOEXEC) != 0) return exec_error(EACCES);
  return native_program_interpreter(image, host_elf_machine());
}

}  // namespace kq::platform
