/*
 * Derives one mutex name per installation directory and makes a single attempt, without waiting,
 * to lock it. The path check comes first, and the locked mutex moves into the returned object,
 * which carries the ownership.
 */
#include "kq/release/runtime/install_mutex.h"

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/platform/ordinary_file.h"
#include "kq/platform/process_path.h"
#include "kq/release/runtime/unicode_text.h"

namespace kq::release::runtime {

Result<std::string> install_mutex_name(const std::filesystem::path& install_root) {
  const std::string canonical = KQ_TRY(platform::canonical_path(install_root.native()));
  const std::string folded = lowercase_full(canonical);
  std::string name = "Local\\VelquorBootstrap-";
  append_hex_lower(sha256_digest(as_bytes(folded)), name);
  return name;
}

Result<InstallationMutex> acquire_install_mutex(const std::filesystem::path& install_root) {
  // This refuses a symbolic link to the root, although install_mutex_name alone would resolve it
  // to the same name.
  KQ_TRY(platform::require_ordinary_path(install_root, true));
  const std::string name = KQ_TRY(install_mutex_name(install_root));
  platform::NamedMutex mutex = KQ_TRY(platform::NamedMutex::open(name));
  auto taken = mutex.try_lock();
  // An error is kept apart from a false value, which means that somebody else holds the mutex.
  if (!taken) return fail("bootstrap ownership unknown");
  if (!*taken) return fail("bootstrap or uninstall already owns this installation");
  return InstallationMutex(std::move(mutex));
}

}  // namespace kq::release::runtime
