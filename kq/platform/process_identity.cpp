#include "kq/platform/process_identity.h"

#include <unistd.h>

#include <charconv>
#include <string>
#include <string_view>

#include "kq/base/error_text.h"
#include "kq/base/sha256.h"
#include "kq/platform/process_proc_file.h"

namespace kq::platform {
namespace {

constexpr std::size_t kStatBound = 4096;
constexpr std::size_t kBootIdBound = 64;
// Field 22 of /proc/<pid>/stat, counted from the state (field 3) that follows the name.
constexpr std::size_t kStartTimeAfterState = 19;

}  // namespace

bool parse_start_ticks(std::string_view stat, std::uint64_t& ticks) {
  // The name in parentheses may itself hold blanks and parentheses, so the fields are counted
  // from the last closing parenthesis.
  const std::size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return false;
  std::string_view rest = stat.substr(close + 1);
  for (std::size_t field = 0;; ++field) {
    const std::size_t begin = rest.find_first_not_of(" \n");
    if (begin == std::string_view::npos) return false;
    rest.remove_prefix(begin);
    const std::size_t end = rest.find_first_of(" \n");
    if (field == kStartTimeAfterState) {
      const std::string_view token = rest.substr(0, end);
      const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), ticks);
      return ec == std::errc() && ptr == token.data() + token.size();
    }
    if (end == std::string_view::npos) return false;
    rest.remove_prefix(end);
  }
}

Result<std::uint64_t> process_creation_time(std::uint32_t pid) {
  auto stat = read_proc_file("/proc/" + std::to_string(pid) + "/stat", kStatBound);
  if (!stat) return fail(os_error(stat.error()));
  std::uint64_t ticks = 0;
  if (!parse_start_ticks(*stat, ticks)) return fail("process start time");

  auto boot_id = read_proc_file("/proc/sys/kernel/random/boot_id", kBootIdBound);
  if (!boot_id) return fail(os_error(boot_id.error()));
  while (!boot_id->empty() && boot_id->back() == '\n') boot_id->pop_back();
  if (boot_id->empty()) return fail("process start time");

  // The pair (boot, start tick) names the process; its digest spreads it over 64 bits.
  const std::string key = *boot_id + "/" + std::to_string(ticks);
  const Digest digest = sha256_digest(as_bytes(key));
  std::uint64_t created = 0;
  for (int i = 7; i >= 0; --i) created = (created << 8) | digest[static_cast<std::size_t>(i)];
  return created == 0 ? 1 : created;
}

Result<ProcessIdentity> process_identity_of(std::uint32_t pid) {
  const std::uint64_t created = KQ_TRY(process_creation_time(pid));
  return ProcessIdentity{pid, created};
}

Result<ProcessIdentity> current_process_identity() {
  return process_identity_of(static_cast<std::uint32_t>(::getpid()));
}

}  // namespace kq::platform
