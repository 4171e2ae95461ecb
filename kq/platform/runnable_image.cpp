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

Status check_image(const std::string& path, const std::string& working_directory, int depth) {
  KQ_TRY(os_call(Op::stat, [&] { return ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS); }));
  UniqueFd fd(KQ_TRY(
      os_call(Op::open, [&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); })));
  struct stat status {};
  KQ_TRY(os_call(Op::stat, [&] { return ::fstat(fd.get(), &status); }));
  if (!S_ISREG(status.st_mode)) return exec_error(EACCES);
  struct statvfs volume {};
  KQ_TRY(os_call(Op::stat, [&] { return ::fstatvfs(fd.get(), &volume); }));
  if ((volume.f_flag & ST_NOEXEC) != 0) return exec_error(EACCES);

  std::array<char, kHeadBytes> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = KQ_TRY(os_call(
        Op::read, [&] { return ::read(fd.get(), bytes.data() + got, bytes.size() - got); }));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  const std::string_view head(bytes.data(), got);

  if (head.starts_with(ELFMAG)) return check_elf(head);
  if (!head.starts_with("#!")) return exec_error(ENOEXEC);
  if (depth >= kMaxScriptDepth) return exec_error(ELOOP);
  const std::optional<std::string_view> interpreter = interpreter_of(head, got == bytes.size());
  if (!interpreter) return exec_error(ENOEXEC);
  std::string located(*interpreter);
  if (!interpreter->starts_with('/')) located = working_directory + "/" + located;
  return check_image(located, working_directory, depth + 1);
}

}  // namespace

Status check_runnable_image(const std::string& path, const std::string& working_directory) {
  return check_image(path, working_directory, 0);
}

}  // namespace kq::platform
