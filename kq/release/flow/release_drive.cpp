/*
 * Lets the drive variable count only after the hook gate is evaluated for the given channel
 * document; unset gives nothing, empty gives "".
 */
#include "kq/release/flow/release_drive.h"

#include <cstdlib>

#include "kq/release/channel/qualification_hooks.h"

namespace kq::release::flow {

std::optional<std::string> read_release_drive(ByteView channel_json) {
  enable_test_hooks(channel_json);
  if (!test_hooks_enabled()) return std::nullopt;
  const char* drive = std::getenv(std::string(kDriveVariable).c_str());
  if (drive == nullptr) return std::nullopt;
  return std::string(drive);
}

}  // namespace kq::release::flow
