// Steps a freshly forked process of this program takes before it runs another image or while it
// never does: async-signal-safe calls only, since the fork may have come from a process with
// other threads, whose locks (the allocator's among them) the new process inherits held.
#pragma once

#include <cstdint>
#include <span>

namespace kq::platform::after_fork {

// Unblocks every signal and puts every disposition back to its default.
void reset_signal_state();

// Closes every descriptor above 2 except those in `kept`.
void close_descriptors_except(std::span<const int> kept);

// Puts `fd` on the standard descriptors 0, 1 and 2; false (errno set) when one cannot be made.
bool redirect_standard_descriptors(int fd);

// Sends the 4-byte `value` over the socket `fd`, ignoring a peer that is gone.
void send_word(int fd, std::int32_t value);

}  // namespace kq::platform::after_fork
