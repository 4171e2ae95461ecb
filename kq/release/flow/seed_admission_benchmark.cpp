// A first run's seed admission of a 1 GiB client package (trust attempt over the seed, package
// read, stage, extraction, move), beside the floor of the same bytes measured in the same
// iteration: `cp` of the package and `sync`, then `openssl dgst -sha256` over it once for each
// full read of the package that admission makes one after another (the frame read, the check
// before extraction, and the extraction's own entry hashes: three).
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kq/platform/temp_dir.h"
#include "kq/release/flow/flow_benchmark_support.h"
#include "kq/release/flow/release_runtime.h"

namespace {

namespace fs = std::filesystem;
using namespace kq::release::flow::benchmarking;

constexpr std::uint64_t kPayloadBytes = std::uint64_t{1} << 30;
constexpr int kPackageReads = 3;

// Incompressible bytes, so that no layer can take a short cut.
bool write_payload(const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  std::uint64_t state = 0x9e3779b97f4a7c15ull;
  return write_noise(out, kPayloadBytes, state);
}

struct Seeded {
  kq::platform::testing::TempDir tmp;
  fs::path deployment, seed;
  std::string root_metadata, channel;
  std::string error;
};

// The deployment and its seed, made once for the program.
Seeded& seeded() {
  // Destroyed at exit, which removes its directory.
  static const std::unique_ptr<Seeded> made = [] {
    auto s = std::make_unique<Seeded>();
    // The client program carries the bytes, as a large client's own program and libraries do.
    auto made_deployment =
        seed_deployment(s->tmp.path(), [](const fs::path& release) { return write_payload(release / "velquor-client.exe"); });
    if (!made_deployment) {
      s->error = made_deployment.error().text();
      return s;
    }
    s->deployment = made_deployment->deployment;
    s->root_metadata = std::move(made_deployment->root_metadata);
    s->channel = std::move(made_deployment->channel);
    s->seed = s->deployment / "seed";
    return s;
  }();
  return *made;
}

void BM_SeedAdmissionOf1GiB(benchmark::State& state) {
  Seeded& s = seeded();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  const fs::path root = s.tmp.path() / "root";
  const fs::path copy = s.tmp.path() / "copy.vqa";
  // The floor: the same bytes copied and made durable, then read and hashed as often.
  std::string floor = "cp " + quote(s.seed / "client.vqa") + " " + quote(copy) + " && sync";
  for (int i = 0; i < kPackageReads; ++i) floor += " && openssl dgst -sha256 " + quote(copy) + " >/dev/null";
  time_beside_floor(state, floor, "admission", [&]() -> kq::Result<double> {
    fs::remove(copy);
    fs::remove_all(root);
    fs::create_directories(root);
    fs::copy(s.seed, root / "seed", fs::copy_options::recursive);
    run("sync");
    const auto seconds = timed([&] {
      return kq::release::flow::install_seed(root, kq::as_bytes(s.root_metadata), kq::as_bytes(s.channel));
    });
    fs::remove_all(root);
    return seconds;
  });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPayloadBytes));
}
BENCHMARK(BM_SeedAdmissionOf1GiB)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
