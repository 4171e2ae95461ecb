// A first run's seed admission of a 1 GiB client package (trust attempt over the seed, package
// read, stage, extraction, move), beside the floor of the same bytes measured in the same
// iteration: `cp` of the package and `sync`, then `openssl dgst -sha256` over it once for each
// full read of the package that admission makes one after another (the frame read, the check
// before extraction, and the extraction's own entry hashes: three).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/platform/temp_dir.h"
#include "kq/release/flow/release_runtime.h"
#include "kq/release/package/package_test_support.h"
#include "tools/package/package_builder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kPayloadBytes = std::uint64_t{1} << 30;
constexpr int kPackageReads = 3;

std::string quote(const fs::path& path) { return "'" + path.string() + "'"; }

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Incompressible bytes, so that no layer can take a short cut.
bool write_payload(const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
  std::uint64_t x = 0x9e3779b97f4a7c15ull;
  for (std::uint64_t written = 0; written < kPayloadBytes; written += block.size() * 8) {
    for (auto& word : block) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      word = x;
    }
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
  }
  return static_cast<bool>(out);
}

struct Seeded {
  kq::platform::testing::TempDir tmp;
  fs::path deployment, seed;
  std::string root_metadata, channel;
  std::string error;
};

// The deployment and its seed, made once for the program.
Seeded& seeded() {
  static Seeded* made = [] {
    auto* s = new Seeded();
    s->deployment = s->tmp.path() / "deployment";
    const std::string deploy = KQ_DEPLOY_TOOL;
    if (!run(quote(deploy) + " init " + quote(s->deployment) +
             " --channel qualification --repository-base https://releases.invalid/q/ >/dev/null")) {
      s->error = "velquor-deploy init failed";
      return s;
    }
    s->root_metadata = read_all(s->deployment / "repository/1.root.json");
    s->channel = read_all(s->deployment / "channel.json");
    const fs::path release = s->tmp.path() / "release";
    kq::release::Manifest header = kq::release::package::testing::write_public_release(release);
    // The client program carries the bytes, as a large client's own program and libraries do.
    if (!write_payload(release / "velquor-client.exe")) {
      s->error = "cannot write the payload";
      return s;
    }
    header.channel = "qualification";
    header.bootstrap_sha256 = kq::hex_lower(kq::sha256_digest(kq::as_bytes(s->root_metadata)));
    header.sequence = 1;
    header.label = "benchmark 1";
    const fs::path package = s->tmp.path() / "client.vqa";
    if (auto built = kq::package_builder::build_package(release, header, package); !built) {
      s->error = "package: " + built.error().text();
      return s;
    }
    fs::remove_all(release);
    if (!run(quote(deploy) + " publish " + quote(s->deployment) + " --package " + quote(package) +
             " >/dev/null") ||
        !run(quote(deploy) + " seed " + quote(s->deployment) + " --package " + quote(package) +
             " >/dev/null")) {
      s->error = "velquor-deploy publish/seed failed";
      return s;
    }
    fs::remove(package);
    s->seed = s->deployment / "seed";
    return s;
  }();
  return *made;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_SeedAdmissionOf1GiB(benchmark::State& state) {
  Seeded& s = seeded();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  const fs::path root = s.tmp.path() / "root";
  const fs::path copy = s.tmp.path() / "copy.vqa";
  double admission_total = 0, floor_total = 0;
  for (auto _ : state) {
    // The floor: the same bytes copied and made durable, then read and hashed as often.
    const auto floor_start = Clock::now();
    std::string floor = "cp " + quote(s.seed / "client.vqa") + " " + quote(copy) + " && sync";
    for (int i = 0; i < kPackageReads; ++i) floor += " && openssl dgst -sha256 " + quote(copy) + " >/dev/null";
    if (!run(floor)) {
      state.SkipWithError("the floor's commands failed");
      return;
    }
    const double floor_seconds = seconds_since(floor_start);
    fs::remove(copy);

    fs::remove_all(root);
    fs::create_directories(root);
    fs::copy(s.seed, root / "seed", fs::copy_options::recursive);
    run("sync");
    const auto start = Clock::now();
    const kq::Status admitted = kq::release::flow::install_seed(
        root, kq::as_bytes(s.root_metadata), kq::as_bytes(s.channel));
    const double admission_seconds = seconds_since(start);
    if (!admitted) {
      state.SkipWithError(admitted.error().text().c_str());
      return;
    }
    state.SetIterationTime(admission_seconds);
    admission_total += admission_seconds;
    floor_total += floor_seconds;
    fs::remove_all(root);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["admission_s"] = admission_total / n;
  state.counters["floor_s"] = floor_total / n;
  state.counters["ratio"] = admission_total / floor_total;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPayloadBytes));
}
BENCHMARK(BM_SeedAdmissionOf1GiB)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
