#include "kq/platform/runnable_image.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "kq/base/error_text.h"
#include "kq/platform/os_call.h"
#include "kq/platform/unique_fd.h"

namespace kq::platform {
namespace {

// The kernel reads this much of a file to tell its format, and no more of a "#!" line.
constexpr std::size_t kHeadBytes = 256;
// Scripts whose interpreter is itself a script: the kernel runs at most five in a chain.
constexpr int kMaxScriptDepth = 5;

#if defined(__x86_64__)
constexpr std::uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr std::uint16_t kMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr std::uint16_t kMachine = EM_386;
#elif defined(__arm__)
constexpr std::uint16_t kMachine = EM_ARM;
#elif defined(__riscv)
constexpr std::uint16_t kMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr std::uint16_t kMachine = EM_PPC64;
#elif defined(__s390x__)
constexpr std::uint16_t kMachine = EM_S390;
#else
#error "the ELF machine of this architecture is not listed"
#endif
constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kByteOrder =
    std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;

// The refusal execve would give.
auto exec_error(int err) { return fail(os_error(err)); }

// The type and machine fields follow the 16 identification bytes in both classes.
Status check_elf(std::string_view head) {
  if (head.size() < EI_NIDENT + 4) return exec_error(ENOEXEC);
  if (static_cast<unsigned char>(head[EI_CLASS]) != kClass ||
      static_cast<unsigned char>(head[EI_DATA]) != kByteOrder) {
    return exec_error(ENOEXEC);
  }
  std::uint16_t type = 0;
  std::uint16_t machine = 0;
  std::memcpy(&type, head.data() + EI_NIDENT, sizeof type);
  std::memcpy(&machine, head.data() + EI_NIDENT + 2, sizeof machine);
  if ((type != ET_EXEC && type != ET_DYN) || machine != kMachine) return exec_error(ENOEXEC);
  return ok();
}

// The interpreter of a "#!" line: the first word after the mark, ended by a blank or the line's
// end. A word that runs to the end of a full head was cut, and the kernel refuses it, as it
// refuses a line without a word (nothing is returned for both).
std::optional<std::string_view> interpreter_of(std::string_view head, bool head_full) {
  std::string_view line = head.substr(2);
  const std::size_t end_of_line = line.find('\n');
  const bool cut = end_of_line == std::string_view::npos && head_full;
  line = line.substr(0, end_of_line);
  const std::size_t begin = line.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return std::nullopt;
  line.remove_prefix(begin);
  const std::size_t end = line.find_first_of(std::string_view(" \t\0", 3));
  if (end == std::string_view::npos && cut) return std::nullopt;
  return line.substr(0, end);
}

// The kind of the open file `fd` when it passes the tests above; `path` names it for the tests
// that take a name (the empty name with AT_EMPTY_PATH for the file itself), relative to
// `working_directory`.
Result<ImageKind> check_open_image(int fd, const char* path, int working_directory, int depth);

// The interpreter `path` of a script, looked for relative to `working_directory`.
Result<ImageKind> check_named_image(const std::string& path, int working_directory, int depth) {
  UniqueFd fd(KQ_TRY(os_call(Op::open, [&] {
    return ::openat(working_directory, path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  })));
  return check_open_image(fd.get(), path.c_str(), working_directory, depth);
}

Result<ImageKind> check_open_image(int fd, const char* path, int working_directory, int depth) {
  const bool itself = *path == '\0';
  KQ_TRY(os_call(Op::stat, [&] {
    return ::faccessat(itself ? fd : working_directory, path, X_OK,
                       AT_EACCESS | (itself ? AT_EMPTY_PATH : 0));
  }));
  struct stat status {};
  KQ_TRY(os_call(Op::stat, [&] { return ::fstat(fd, &status); }));
  if (!S_ISREG(status.st_mode)) return exec_error(EACCES);
  struct statvfs volume {};
  KQ_TRY(os_call(Op::stat, [&] { return ::fstatvfs(fd, &volume); }));
  if ((volume.f_flag & ST_NOEXEC) != 0) return exec_error(EACCES);

  std::array<char, kHeadBytes> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = KQ_TRY(os_call(Op::read, [&] {
      return ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    }));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  const std::string_view head(bytes.data(), got);

  if (head.starts_with(ELFMAG)) {
    KQ_TRY(check_elf(head));
    return ImageKind::binary;
  }
  if (!head.starts_with("#!")) return exec_error(ENOEXEC);
  if (depth >= kMaxScriptDepth) return exec_error(ELOOP);
  const std::optional<std::string_view> interpreter = interpreter_of(head, got == bytes.size());
  if (!interpreter) return exec_error(ENOEXEC);
  KQ_TRY(check_named_image(std::string(*interpreter), working_directory, depth + 1));
  return ImageKind::script;
}

}  // namespace

Result<ImageKind> check_runnable_image(int image, int working_directory) {
  return check_open_image(image, "", working_directory, 0);
}

}  // namespace kq::platform
