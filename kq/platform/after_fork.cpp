#include "kq/platform/after_fork.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace kq::platform::after_fork {
namespace {

// The highest descriptor a loop closes when close_range is not available.
int highest_descriptor() {
  const long open_max = ::sysconf(_SC_OPEN_MAX);
  return open_max > 0 && open_max < (1 << 20) ? static_cast<int>(open_max) : (1 << 20);
}

void close_between(int first, int last) {
  if (first > last) return;
  if (::syscall(SYS_close_range, static_cast<unsigned>(first), static_cast<unsigned>(last), 0u) ==
      0) {
    return;
  }
  const int end = std::min(last, highest_descriptor());
  for (int fd = first; fd <= end; ++fd) ::close(fd);
}

}  // namespace

void reset_signal_state() {
  // Signal state comes from whichever thread forked; the process starts from the defaults.
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigemptyset(&fallback.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &fallback, nullptr);
}

void close_descriptors_except(std::span<const int> kept) {
  // A few descriptors at most, sorted here without allocating.
  std::array<int, 8> sorted{};
  std::size_t count = 0;
  for (const int fd : kept) {
    if (fd > 2 && count < sorted.size()) sorted[count++] = fd;
  }
  for (std::size_t i = 1; i < count; ++i) {
    for (std::size_t j = i; j > 0 && sorted[j - 1] > sorted[j]; --j)
      std::swap(sorted[j - 1], sorted[j]);
  }
  int next = 3;
  for (std::size_t i = 0; i < count; ++i) {
    close_between(next, sorted[i] - 1);
    next = sorted[i] + 1;
  }
  close_between(next, ~0u >> 1);
}

bool redirect_standard_descriptors(int fd) {
  for (int standard = 0; standard <= 2; ++standard) {
    if (::dup2(fd, standard) < 0) return false;
  }
  return true;
}

void send_word(int fd, std::int32_t value) { ::send(fd, &value, sizeof value, MSG_NOSIGNAL); }

}  // namespace kq::platform::after_fork
