// Throughput of hash_ordinary_file over a 1 GiB file beside the in-memory SHA-256 rate that
// `openssl speed -evp sha256` measures in the same run, and the ratio of the two. The file is
// made once in a scratch directory (from pseudo-random bytes, so that no file system can store
// it sparsely) and read warm from the page cache, so the figure measures the read and hash
// loop rather than the disk.
//
//   hash_ordinary_file_benchmark [--benchmark_...]
//   KQ_BENCH_FILE=/path/to/existing/file skips the making (the file's length is used; its
//   modification time is set anew before each hash).
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "kq/platform/ordinary_file.h"
#include "kq/platform/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kFileBytes = std::uint64_t{1} << 30;

struct BenchFile {
  kq::platform::testing::TempDir dir;
  fs::path path;
  std::uint64_t bytes = 0;

  BenchFile() {
    if (const char* given = ::getenv("KQ_BENCH_FILE"); given && *given) {
      path = given;
      bytes = fs::file_size(path);
      return;
    }
    path = dir / "one-gib.bin";
    std::ofstream out(path, std::ios::binary);
    std::mt19937_64 rng(1);
    std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
    for (std::uint64_t done = 0; done < kFileBytes; done += block.size() * 8) {
      for (auto& word : block) word = rng();
      out.write(reinterpret_cast<const char*>(block.data()),
                static_cast<std::streamsize>(block.size() * 8));
    }
    bytes = kFileBytes;
  }
};

BenchFile& bench_file() {
  static BenchFile file;
  return file;
}

// The in-memory SHA-256 rate of this machine, in bytes per second: `openssl speed -evp sha256`
// over its largest standard block (16 KiB) for one second, as its machine-readable line
// "+F:<n>:sha256:<bytes per second>" gives it; 0 when the tool fails. By wall-clock time
// (-elapsed), as the file's figure is: by default the tool divides by its CPU time, which on a
// busy machine would compare a loaded figure with an unloaded one.
double openssl_speed_sha256() {
  FILE* pipe = ::popen(
      "openssl speed -evp sha256 -elapsed -bytes 16384 -seconds 1 -mr 2>/dev/null", "r");
  if (pipe == nullptr) return 0;
  double rate = 0;
  char line[512];
  while (::fgets(line, sizeof line, pipe) != nullptr) {
    const std::string text(line);
    if (text.rfind("+F:", 0) != 0) continue;
    const std::size_t last = text.rfind(':');
    rate = std::strtod(text.c_str() + last + 1, nullptr);
  }
  const int rc = ::pclose(pipe);
  if (rc == -1 || !WIFEXITED(rc) || WEXITSTATUS(rc) != 0) return 0;
  return rate;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Each iteration hashes the file once and then measures the floor once, so each pair sees the
// same load; the counters are the medians over the iterations of the two rates and of their
// ratio within each pair.
void BM_HashOrdinaryFile(benchmark::State& state) {
  BenchFile& file = bench_file();
  std::vector<double> hash_rates, floor_rates, ratios;
  for (auto _ : state) {
    // A new modification time, so that the digest this process remembers from the iteration
    // before is not reused and the file is read and hashed again.
    fs::last_write_time(file.path, fs::file_time_type::clock::now());
    const auto start = std::chrono::steady_clock::now();
    auto digest = kq::platform::hash_ordinary_file(file.path, file.bytes);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    if (!digest) {
      state.SkipWithError(digest.error().text().c_str());
      return;
    }
    benchmark::DoNotOptimize(*digest);
    const double floor_rate = openssl_speed_sha256();
    if (floor_rate <= 0) {
      state.SkipWithError("openssl speed failed");
      return;
    }
    hash_rates.push_back(static_cast<double>(file.bytes) / seconds.count());
    floor_rates.push_back(floor_rate);
    ratios.push_back(hash_rates.back() / floor_rate);
  }
  state.counters["hash_bytes_per_s"] = median(hash_rates);
  state.counters["openssl_speed_bytes_per_s"] = median(floor_rates);
  state.counters["hash_to_openssl_speed"] = median(ratios);
}
BENCHMARK(BM_HashOrdinaryFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
