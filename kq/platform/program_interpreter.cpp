/*
 * Judges an interpreter's name by opening it and comparing the kernel's path of the opened file
 * with the root's canonical path. Links are resolved on both sides by then, so names_place_outside
 * can work on text alone.
 */
#include "kq/platform/program_interpreter.h"

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "kq/base/error_text.h"
#include "kq/platform/held_root.h"
#include "kq/platform/os_call.h"
#include "kq/platform/process_path.h"
#include "kq/platform/process_proc_file.h"
#include "kq/platform/unique_fd.h"

namespace kq::platform {

Status check_interpreter_outside(std::string_view name, const std::filesystem::path& root) {
  const std::filesystem::path canonical_root = KQ_TRY(canonical_path(root.native()));
  const std::string text(name);
  // The open takes a C string, which would end at an embedded NUL, and a shorter name would be
  // judged.
  if (holds_nul(text)) return fail(os_error(EINVAL));
  // Opened as the exec opens it, every link followed; only a path to the entry is needed.
  int error = 0;
  const UniqueFd opened(
      os_call_errno(Op::open, [&] { return ::open(text.c_str(), O_PATH | O_CLOEXEC); }, error));
  if (error == ENOENT) return ok();
  if (error != 0) return fail(os_error(error));
  // The link exists only while `opened` holds the descriptor.
  auto path = read_proc_link("/proc/self/fd/" + std::to_string(opened.get()));
  if (!path) return fail(os_error(path.error()));
  if (!names_place_outside(*path, canonical_root)) return fail(std::string(kInterpreterInside));
  return ok();
}

bool names_place_outside(const std::string& path, const std::filesystem::path& canonical_root) {
  // A name without a leading slash, such as pipe:[7], counts as not outside.
  return path.starts_with('/') && !path.ends_with(" (deleted)") &&
         !lies_within(path, canonical_root);
}

}  // namespace kq::platform
