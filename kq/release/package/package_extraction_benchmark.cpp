// extract_package, with its stage inventory and public checks, on a 1 GiB package: one large
// file, or 2,048 files in all (2,039 of them small libraries beside the nine files of the
// smallest public release, since a manifest holds at most 2,048 files). Printed beside the
// floor measured in the same run: cp of the release's files plus sync, plus
// `openssl dgst -sha256` over the package twice (extraction hashes it once before copying and
// once while copying; the inventory's third pass runs on every core and is not in the floor).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kq/release/package/package_extraction.h"
#include "kq/release/package/package_test_support.h"
#include "tools/benchmark/benchmark_support.h"

namespace {

namespace fs = std::filesystem;
using namespace kq;
using namespace kq::release::package;

constexpr std::uint64_t kPackageBytes = 1ull << 30;

// Bytes that neither compress nor repeat, a stream of their own for each seed.
void write_noise(const fs::path& path, std::uint64_t bytes, std::uint64_t seed) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  benchmarking::write_noise(out, bytes, state);
}

double seconds_of(const std::string& command) {
  const auto start = benchmarking::Clock::now();
  if (!benchmarking::run(command)) return -1;
  return benchmarking::seconds_since(start);
}

struct Fixture {
  platform::testing::TempDir dir;
  std::unique_ptr<testing::LiveAuthorization> live;
  VerifiedPackage package;
  std::string error;
};

std::unique_ptr<Fixture> make_fixture(int small_files) {
  auto f = std::make_unique<Fixture>();
  const fs::path release = f->dir / "release";
  const kq::release::Manifest header = testing::write_public_release(release);
  if (small_files == 0) {
    write_noise(release / "large.dll", kPackageBytes, 1);
  } else {
    const std::uint64_t each = kPackageBytes / static_cast<std::uint64_t>(small_files);
    for (int i = 0; i < small_files; ++i) {
      write_noise(release / ("lib" + std::to_string(10000 + i) + ".dll"), each,
                  static_cast<std::uint64_t>(i) + 2);
    }
  }
  auto built = package_builder::build_package(release, header, f->dir / "client.vqa");
  if (!built) {
    f->error = built.error().text();
    return f;
  }
  f->live = std::make_unique<testing::LiveAuthorization>(*built);
  auto read = read_package_frame(f->dir / "client.vqa", f->live->authorization,
                                 testing::test_channel(), as_bytes(testing::kRootMetadata));
  if (!read) {
    f->error = read.error().text();
    return f;
  }
  f->package = std::move(*read);
  return f;
}

void BM_ExtractPackage(benchmark::State& state) {
  const int small_files = static_cast<int>(state.range(0));
  auto f = make_fixture(small_files);
  if (!f->error.empty()) return state.SkipWithError(f->error.c_str());
  const fs::path release = f->dir / "release";
  const fs::path package = f->dir / "client.vqa";
  double extract_total = 0;
  double floor_total = 0;
  int round = 0;
  for (auto _ : state) {
    const fs::path stage = f->dir / ("stage-" + std::to_string(round));
    const fs::path copy = f->dir / ("copy-" + std::to_string(round));
    ++round;
    const auto start = std::chrono::steady_clock::now();
    auto extracted = extract_package(f->package, stage, f->live->authorization);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!extracted) return state.SkipWithError(extracted.error().text().c_str());
    state.SetIterationTime(took);
    extract_total += took;

    const double hashing = seconds_of("openssl dgst -sha256 " + package.string() +
                                      " >/dev/null && openssl dgst -sha256 " + package.string() +
                                      " >/dev/null");
    const double copying = seconds_of("cp -r " + release.string() + " " + copy.string() + " && sync");
    if (hashing < 0 || copying < 0) return state.SkipWithError("floor commands failed");
    floor_total += hashing + copying;
    fs::remove_all(stage);
    fs::remove_all(copy);
  }
  const double extract = extract_total / round;
  const double floor = floor_total / round;
  state.counters["extract_s"] = extract;
  state.counters["floor_s"] = floor;
  state.counters["ratio"] = extract / floor;
}

BENCHMARK(BM_ExtractPackage)
    ->Arg(0)
    ->Arg(2039)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
