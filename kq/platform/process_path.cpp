/*
 * Resolves paths with realpath and probes them with stat, asking for an injected error before
 * either system call.
 */
#include "kq/platform/process_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "kq/base/error_text.h"
#include "kq/platform/fault.h"

namespace kq::platform {

Result<std::string> canonical_path(std::string_view path) {
  if (const int err = injected_errno(Op::stat)) return fail(os_error(err));
  const std::string text(path);
  // C calls stop at the first NUL, so "/a\0b" would otherwise be resolved as "/a".
  if (text.find('\0') != std::string::npos) return fail(os_error(EINVAL));
  // Given a null buffer, realpath allocates the result with malloc, hence the free deleter.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(text.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) return fail(os_error(errno));
  return std::string(resolved.get());
}

Result<std::string> current_executable_path() { return canonical_path("/proc/self/exe"); }

bool metadata_readable(std::string_view path) {
  if (injected_errno(Op::stat) != 0) return false;
  const std::string text(path);
  struct stat st {};
  return text.find('\0') == std::string::npos && ::stat(text.c_str(), &st) == 0;
}

}  // namespace kq::platform
