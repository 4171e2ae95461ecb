// Throughput of hash_ordinary_file over a 1 GiB file, and of `openssl dgst -sha256` on the
// same file for comparison. The file is made once in a scratch directory (from pseudo-random
// bytes, so that no file system can store it sparsely) and read warm from the page cache by
// both, so the figures compare the hashing loops rather than the disk.
//
//   hash_ordinary_file_benchmark [--benchmark_...]
//   KQ_BENCH_FILE=/path/to/existing/file skips the making (the file's length is used).
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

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

void BM_HashOrdinaryFile(benchmark::State& state) {
  BenchFile& file = bench_file();
  for (auto _ : state) {
    auto digest = kq::platform::hash_ordinary_file(file.path, file.bytes);
    if (!digest) {
      state.SkipWithError(digest.error().text().c_str());
      break;
    }
    benchmark::DoNotOptimize(*digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.bytes));
}
BENCHMARK(BM_HashOrdinaryFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The same file through the openssl command line tool; the time includes starting it, which is
// a few milliseconds against a second of hashing.
void BM_OpensslDgstSha256(benchmark::State& state) {
  BenchFile& file = bench_file();
  const std::string command = "openssl dgst -sha256 '" + file.path.native() + "' >/dev/null";
  for (auto _ : state) {
    const int rc = ::system(command.c_str());
    if (rc == -1 || !WIFEXITED(rc) || WEXITSTATUS(rc) != 0) {
      state.SkipWithError("openssl dgst failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.bytes));
}
BENCHMARK(BM_OpensslDgstSha256)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
