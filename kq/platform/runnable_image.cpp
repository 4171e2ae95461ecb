#include "kq/platform/runnable_image.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "kq/base/error_text.h"
#include "kq/platform/os_call.h"

namespace kq::platform {
namespace {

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

static_assert(kNativeHeadBytes == EI_NIDENT + 4);

// The refusal execve would give.
auto exec_error(int err) { return fail(os_error(err)); }

}  // namespace

Status check_native_head(ByteView head) {
  if (head.size() < kNativeHeadBytes || !std::equal(head.begin(), head.begin() + SELFMAG, ELFMAG)) {
    return exec_error(ENOEXEC);
  }
  if (head[EI_CLASS] != kClass || head[EI_DATA] != kByteOrder) return exec_error(ENOEXEC);
  std::uint16_t type = 0;
  std::uint16_t machine = 0;
  std::memcpy(&type, head.data() + EI_NIDENT, sizeof type);
  std::memcpy(&machine, head.data() + EI_NIDENT + 2, sizeof machine);
  if ((type != ET_EXEC && type != ET_DYN) || machine != kMachine) return exec_error(ENOEXEC);
  return ok();
}

Status check_native_program(int image) {
  std::array<std::uint8_t, kNativeHeadBytes> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = KQ_TRY(os_call(Op::read, [&] {
      return ::pread(image, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    }));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return check_native_head(ByteView(bytes.data(), got));
}

Status check_runnable_image(int image) {
  KQ_TRY(os_call(Op::stat,
                 [&] { return ::faccessat(image, "", X_OK, AT_EACCESS | AT_EMPTY_PATH); }));
  struct stat status {};
  KQ_TRY(os_call(Op::stat, [&] { return ::fstat(image, &status); }));
  if (!S_ISREG(status.st_mode)) return exec_error(EACCES);
  struct statvfs volume {};
  KQ_TRY(os_call(Op::stat, [&] { return ::fstatvfs(image, &volume); }));
  if ((volume.f_flag & ST_NOEXEC) != 0) return exec_error(EACCES);
  return check_native_program(image);
}

}  // namespace kq::platform
