// A warm start: a run over an installed 2 GiB release of 2,048 files to its launcher's
// readiness, with the process's worker threads started as the entry starts them, beside the
// floor measured in the same iteration: `openssl dgst -sha256` over the same files one after
// another. Every run re-verifies the whole release, so this is what a large client waits for on
// each start.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kq/platform/temp_dir.h"
#include "kq/platform/worker_pool.h"
#include "kq/release/flow/flow_benchmark_support.h"
#include "kq/release/flow/launcher_drive_support.h"
#include "kq/release/flow/release_runtime.h"
#include "kq/release/runtime/custody_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace kq::release::flow::benchmarking;

// The release's files in all, the most a package may declare; all but the few public files the
// release needs are program libraries of 1 MiB each.
constexpr int kFiles = 2048;
constexpr std::size_t kFileBytes = std::size_t{1} << 20;

// Incompressible bytes, different in every file, until `dir` holds kFiles files.
bool write_files(const fs::path& dir) {
  int present = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir)) present += e.is_regular_file() ? 1 : 0;
  std::uint64_t state = 0x9e3779b97f4a7c15ull;
  for (int n = present; n < kFiles; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "lib%04d.dll", n);
    std::ofstream out(dir / name, std::ios::binary);
    if (!write_noise(out, kFileBytes, state)) return false;
  }
  return true;
}

struct Installed {
  kq::platform::testing::TempDir tmp;
  fs::path root, drive, release_dir;
  std::string root_metadata, channel;
  std::unique_ptr<kq::platform::WorkerPool> workers;
  std::string error;
  ~Installed() { kq::platform::set_process_workers(nullptr); }
};

// Ends and reaps every launcher a run started (they are orphaned to this process, a child
// subreaper), so that the next run finds the recorded child gone.
void end_launchers(const fs::path& drive) {
  // A launcher that has ended already may have been reaped, and its id given to another
  // process: only a launcher still running with this drive is killed.
  for (pid_t pid : kq::release::flow::testing::started_launchers(drive)) {
    if (auto launcher = kq::release::runtime::testing::hold_launcher(
            static_cast<std::uint32_t>(pid), drive)) {
      launcher->kill();
    }
  }
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  fs::remove(drive / "launchers");
}

kq::Status start(Installed& s) {
  return kq::release::flow::run_release_runtime(s.drive.string(), s.root,
                                                kq::as_bytes(s.root_metadata),
                                                kq::as_bytes(s.channel), false);
}

// The deployment, its seed and the installation made from it by a first run, once.
Installed& installed() {
  // Destroyed at exit, which removes its directory.
  static const std::unique_ptr<Installed> made = [] {
    auto s = std::make_unique<Installed>();
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    auto made_deployment = seed_deployment(s->tmp.path(), [](const fs::path& release) {
      fs::copy_file(KQ_LAUNCHER_PATH, release / "velquor-launcher.exe", fs::copy_options::overwrite_existing);
      return write_files(release);
    });
    if (!made_deployment) {
      s->error = made_deployment.error().text();
      return s;
    }
    const fs::path deployment = made_deployment->deployment;
    s->root_metadata = std::move(made_deployment->root_metadata);
    s->channel = std::move(made_deployment->channel);
    s->root = s->tmp.path() / "root";
    s->drive = s->tmp.path() / "drive";
    fs::create_directories(s->drive);
    fs::create_directories(s->root);
    fs::rename(deployment / "seed", s->root / "seed");
    auto workers = kq::platform::WorkerPool::start(std::thread::hardware_concurrency());
    if (!workers) {
      s->error = workers.error().text();
      return s;
    }
    s->workers = std::move(*workers);
    kq::platform::set_process_workers(s->workers.get());
    if (kq::Status first = start(*s); !first) {
      s->error = "first run: " + first.error().text();
      return s;
    }
    end_launchers(s->drive);
    for (const auto& e : fs::directory_iterator(s->root / "releases")) s->release_dir = e.path();
    return s;
  }();
  return *made;
}

void BM_WarmStartOf2GiBIn2048Files(benchmark::State& state) {
  Installed& s = installed();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  // Every file of the release, one after another (xargs runs openssl on as many at a time as
  // one command line holds, each run after the other).
  const fs::path list = s.tmp.path() / "files";
  {
    std::ofstream out(list, std::ios::binary);
    for (const auto& e : fs::recursive_directory_iterator(s.release_dir)) {
      if (e.is_regular_file()) out << e.path().string() << '\0';
    }
  }
  const std::string floor = "xargs -0 openssl dgst -sha256 <" + quote(list) + " >/dev/null";
  time_beside_floor(state, floor, "start", [&]() -> kq::Result<double> {
    const auto seconds = timed([&] { return start(s); });
    end_launchers(s.drive);
    return seconds;
  });
  state.counters["workers"] = s.workers ? s.workers->size() : 0;
}
BENCHMARK(BM_WarmStartOf2GiBIn2048Files)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
