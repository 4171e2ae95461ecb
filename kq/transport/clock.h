// The one clock of the QUIC layer: a monotonic clock, and its conversion to the nanosecond
// timestamps that the QUIC library works in.
#pragma once

#include <ngtcp2/ngtcp2.h>
#include <time.h>

#include <algorithm>
#include <chrono>

namespace kq::transport {

using Clock = std::chrono::steady_clock;

// The moment after which a caller no longer waits for an operation.
using Deadline = Clock::time_point;

inline ngtcp2_tstamp to_timestamp(Clock::time_point t) {
  return static_cast<ngtcp2_tstamp>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
}

inline ngtcp2_tstamp timestamp_now() { return to_timestamp(Clock::now()); }

// A library timestamp as a clock time; "no expiry" (UINT64_MAX) becomes the clock's maximum.
inline Clock::time_point from_timestamp(ngtcp2_tstamp ts) {
  if (ts >= static_cast<ngtcp2_tstamp>(Clock::time_point::max().time_since_epoch().count()))
    return Clock::time_point::max();
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
      std::chrono::nanoseconds(static_cast<std::int64_t>(ts))));
}

// The time from now until `until` as a ppoll timeout: zero once it has passed, at most 60 s
// (a caller that waits longer wakes and waits again).
inline timespec poll_timeout(Clock::time_point until) {
  const auto now = Clock::now();
  const auto left = until > now ? std::min<Clock::duration>(until - now, std::chrono::seconds(60))
                                : Clock::duration::zero();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace kq::transport
