// Ownership of one installation: a named mutex shared by every bootstrap run and every
// uninstall of it, taken without waiting and held for the whole run.
#pragma once

#include <filesystem>
#include <string>

#include "kq/base/error.h"
#include "kq/platform/named_mutex.h"

namespace kq::release::runtime {

// The held ownership mutex. Dropping it releases the mutex, then closes it.
class InstallationMutex {
 public:
  explicit InstallationMutex(platform::NamedMutex mutex) : mutex_(std::move(mutex)) {}

 private:
  platform::NamedMutex mutex_;
};

// "Local\VelquorBootstrap-" followed by the lower-case hexadecimal SHA-256 of the canonical
// installation root, lower-cased with the full Unicode mapping: two spellings of one directory
// give one name. A failing canonicalisation gives the OS error text.
Result<std::string> install_mutex_name(const std::filesystem::path& install_root);

// Takes ownership of the installation at `install_root`, which must be an ordinary directory
// (the error of require_ordinary_path passes through). Fails at once with "bootstrap or
// uninstall already owns this installation" while another run or uninstall holds it, with
// "bootstrap ownership unknown" when the ownership test itself fails, and with the OS error
// text when the mutex cannot be opened. A holder that ended without releasing it has freed it.
Result<InstallationMutex> acquire_install_mutex(const std::filesystem::path& install_root);

}  // namespace kq::release::runtime
