// Changes of a file within one second, as a file system that stamps whole seconds leaves them:
// the same device, inode, size and times before and after.
#pragma once

#include <time.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "kq/base/hex.h"
#include "kq/platform/file_digests.h"
#include "kq/platform/ordinary_file.h"
#include "kq/platform/temp_dir.h"

namespace kq::platform::testing {

// Runs `steps` from the start of a second of the file clock, again until a run ends within the
// second it began in (at most five runs), and gives what the last run gave: whatever the steps
// write is then stamped with one and the same second on a file system of whole seconds.
//
// A change is stamped no earlier than the file clock read before it, and no later than the
// system's fine clock read after it: the kernel stamps from its coarse clock, or from its fine
// clock, which runs ahead of the coarse one by up to a tick, and by more on a loaded machine. So
// a run starts once the file clock has entered a second, and counts only if the fine clock has
// not left that second when it ends.
template <class Steps>
auto within_one_second(Steps steps) -> decltype(steps()) {
  constexpr std::int64_t kSecond = 1'000'000'000;
  const auto fine_clock_second = [] {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds_since_epoch(now.tv_sec, now.tv_nsec) / kSecond;
  };
  for (int run = 1;; ++run) {
    const std::int64_t second = file_clock_now_ns() / kSecond + 1;
    while (file_clock_now_ns() / kSecond < second) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    auto result = steps();
    const bool within = fine_clock_second() == second;
    if (within || run == 5) {
      EXPECT_TRUE(within) << "the steps never fit within one second";
      return result;
    }
  }
}

// A file checked, written with other bytes of the same length within the same second, and
// checked again, both ways round: the right bytes, then others (which a digest remembered from the
// first check would admit), and other bytes, then the right ones written back (which it would
// refuse). `write` puts the given bytes in the file, in place; `check` gives its verdict as one
// text, `admitted` for the right bytes and `refused` for others.
inline void expect_same_second_changes_seen(std::string_view right, std::string_view other,
                                            const std::function<void(std::string_view)>& write,
                                            const std::function<std::string()>& check,
                                            std::string_view admitted, std::string_view refused) {
  for (const bool right_first : {true, false}) {
    SCOPED_TRACE(right_first ? "the right bytes, then others" : "other bytes, then the right ones written back");
    const std::string_view first = right_first ? right : other;
    const std::string_view second = right_first ? other : right;
    const auto [before, after] = within_one_second([&] {
      write(first);
      std::string verdict = check();
      write(second);
      return std::pair{std::move(verdict), check()};
    });
    EXPECT_EQ(before, right_first ? admitted : refused);
    EXPECT_EQ(after, right_first ? refused : admitted);
  }
}

// The same for hash_ordinary_file of a 4 KiB file in `dir`, whose caller holds the right digest.
inline void expect_hashes_see_same_second_changes(const std::filesystem::path& dir) {
  const std::filesystem::path file = dir / "hashed";
  const std::string right(4096, 'r');
  std::string other = right;
  other[100] = 'o';
  const std::string right_digest = hex_lower(sha256_digest(as_bytes(right)));
  expect_same_second_changes_seen(
      right, other, [&](std::string_view bytes) { write_test_file(file, bytes); },
      [&] {
        const Result<Digest> digest = hash_ordinary_file(file, right.size());
        if (!digest) return digest.error().text();
        return std::string(hex_lower(*digest) == right_digest ? "right digest" : "other digest");
      },
      "right digest", "other digest");
}

}  // namespace kq::platform::testing
