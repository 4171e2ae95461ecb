// Small helpers of the benchmark programs, which time the program beside a floor made of
// standard commands (cp, sync, openssl) run through the shell. Benchmark code only.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "kq/base/error.h"
#include "kq/platform/temp_dir.h"

namespace kq::benchmarking {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A path as one word of a shell command.
inline std::string quote(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Runs a shell command; whether it succeeded.
inline bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// The whole file, or nothing when it cannot be opened.
inline std::string read_all(const std::filesystem::path& path) {
  return platform::testing::read_test_file(path).value_or("");
}

// Writes `bytes` bytes that neither compress nor repeat: a xorshift stream from `state`, which
// is left where the stream stops, so that a next call goes on with new bytes. Whether the
// writes succeeded.
inline bool write_noise(std::ostream& out, std::uint64_t bytes, std::uint64_t& state) {
  std::vector<std::uint64_t> block(8192);
  while (bytes > 0) {
    for (auto& word : block) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      word = state;
    }
    const std::uint64_t n = std::min<std::uint64_t>(bytes, block.size() * 8);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
    bytes -= n;
  }
  return static_cast<bool>(out);
}

// The seconds `work` takes, or its error.
inline Result<double> timed(const std::function<Status()>& work) {
  const auto start = Clock::now();
  KQ_TRY(work());
  return seconds_since(start);
}

// The iterations of a benchmark timed beside its floor. Each runs the shell command `floor`,
// timed, then `measure`, which gives the seconds of the part it times (so it may prepare and
// clean up untimed) or the error that ends the benchmark. The measured seconds are the
// iteration's time; the counters `<name>_s` and `floor_s` hold the means, `ratio` their ratio.
inline void time_beside_floor(benchmark::State& state, const std::string& floor, const std::string& name,
                              const std::function<Result<double>()>& measure) {
  double measured_total = 0, floor_total = 0;
  for (auto _ : state) {
    const auto floor_start = Clock::now();
    if (!run(floor)) {
      state.SkipWithError("the floor's commands failed");
      return;
    }
    const double floor_seconds = seconds_since(floor_start);
    const Result<double> seconds = measure();
    if (!seconds) {
      state.SkipWithError(seconds.error().text().c_str());
      return;
    }
    state.SetIterationTime(*seconds);
    measured_total += *seconds;
    floor_total += floor_seconds;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters[name + "_s"] = measured_total / n;
  state.counters["floor_s"] = floor_total / n;
  state.counters["ratio"] = measured_total / floor_total;
}

}  // namespace kq::benchmarking
