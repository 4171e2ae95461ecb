// The timing of the frame benchmark's steps, shared by its own code and its peer's.
#pragma once

#include <chrono>

namespace kq::protocol::peer {

// Nanoseconds per item of `work` over `items`, `rounds` times.
template <class Items, class Work>
double nanoseconds_per_item(const Items& items, int rounds, Work work) {
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < rounds; ++round)
    for (const auto& item : items) work(item);
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / (static_cast<double>(rounds) * static_cast<double>(items.size()));
}

}  // namespace kq::protocol::peer
