// Who a process is: its id together with its creation time, so that a recycled id is never
// taken for the process that once had it.
#pragma once

#include <cstdint>
#include <string_view>

#include "kq/base/error.h"

namespace kq::platform {

// One process, exactly: two identities name the same process only when both fields match.
struct ProcessIdentity {
  std::uint32_t pid = 0;
  // A number fixed for the life of the process, different for every process that has held
  // this id since boot and for every boot, never zero. See process_creation_time().
  std::uint64_t created = 0;

  friend bool operator==(const ProcessIdentity&, const ProcessIdentity&) = default;
};

// The creation time of process `pid`: derived from its start time in clock ticks since boot
// (field 22 of /proc/<pid>/stat) and this boot's id (/proc/sys/kernel/random/boot_id), so it is
// stable while the process lives and differs across reboots. A failing read gives the OS error
// text.
Result<std::uint64_t> process_creation_time(std::uint32_t pid);

// The start time in clock ticks since boot (field 22) from the text of a /proc/<pid>/stat
// file; false when the text does not hold it as a decimal number.
bool parse_start_ticks(std::string_view stat, std::uint64_t& ticks);

// The identity made of `pid` and its creation time. The id is read as it stands, so it is meant
// for this process and for children not yet reaped, whose ids cannot pass to another process.
Result<ProcessIdentity> process_identity_of(std::uint32_t pid);

// The identity of this process.
Result<ProcessIdentity> current_process_identity();

}  // namespace kq::platform
