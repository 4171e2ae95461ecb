// A warm start: a run over an installed 2 GiB release of 2,048 files to its launcher's
// readiness, with the process's worker threads started as the entry starts them, beside the
// floor measured in the same iteration: `openssl dgst -sha256` over the same files one after
// another. Every run re-verifies the whole release, so this is what a large client waits for on
// each start.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/platform/temp_dir.h"
#include "kq/platform/worker_pool.h"
#include "kq/release/flow/release_runtime.h"
#include "kq/release/package/package_test_support.h"
#include "tools/package/package_builder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The release's files in all, the most a package may declare; all but the few public files the
// release needs are program libraries of 1 MiB each.
constexpr int kFiles = 2048;
constexpr std::size_t kFileBytes = std::size_t{1} << 20;

std::string quote(const fs::path& path) { return "'" + path.string() + "'"; }

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Incompressible bytes, different in every file, until `dir` holds kFiles files.
bool write_files(const fs::path& dir) {
  int present = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir)) present += e.is_regular_file() ? 1 : 0;
  std::vector<std::uint64_t> block(kFileBytes / 8);
  std::uint64_t x = 0x9e3779b97f4a7c15ull;
  for (int n = present; n < kFiles; ++n) {
    for (auto& word : block) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      word = x;
    }
    char name[32];
    std::snprintf(name, sizeof name, "lib%04d.dll", n);
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(kFileBytes));
    if (!out) return false;
  }
  return true;
}

struct Installed {
  kq::platform::testing::TempDir tmp;
  fs::path root, drive, release_dir;
  std::string root_metadata, channel;
  std::unique_ptr<kq::platform::WorkerPool> workers;
  std::string error;
};

// The launchers started with the drive, newest last.
std::vector<pid_t> launchers(const fs::path& drive) {
  std::vector<pid_t> pids;
  std::istringstream lines(read_all(drive / "launchers"));
  for (std::string line; std::getline(lines, line);) {
    pids.push_back(static_cast<pid_t>(std::stol(line.substr(0, line.find(' ')))));
  }
  return pids;
}

// Ends and reaps every launcher a run started (they are orphaned to this process, a child
// subreaper), so that the next run finds the recorded child gone.
void end_launchers(const fs::path& drive) {
  for (pid_t pid : launchers(drive)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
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
  static Installed* made = [] {
    auto* s = new Installed();
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    const fs::path deployment = s->tmp.path() / "deployment";
    const std::string deploy = KQ_DEPLOY_TOOL;
    if (!run(quote(deploy) + " init " + quote(deployment) +
             " --channel qualification --repository-base https://releases.invalid/q/ >/dev/null")) {
      s->error = "velquor-deploy init failed";
      return s;
    }
    s->root_metadata = read_all(deployment / "repository/1.root.json");
    s->channel = read_all(deployment / "channel.json");
    const fs::path release = s->tmp.path() / "release";
    kq::release::Manifest header = kq::release::package::testing::write_public_release(release);
    fs::copy_file(KQ_LAUNCHER_PATH, release / "velquor-launcher.exe", fs::copy_options::overwrite_existing);
    if (!write_files(release)) {
      s->error = "cannot write the release files";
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
    if (!run(quote(deploy) + " publish " + quote(deployment) + " --package " + quote(package) +
             " >/dev/null") ||
        !run(quote(deploy) + " seed " + quote(deployment) + " --package " + quote(package) +
             " >/dev/null")) {
      s->error = "velquor-deploy publish/seed failed";
      return s;
    }
    fs::remove(package);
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

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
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
  double start_total = 0, floor_total = 0;
  for (auto _ : state) {
    const auto floor_start = Clock::now();
    if (!run(floor)) {
      state.SkipWithError("openssl dgst failed");
      return;
    }
    const double floor_seconds = seconds_since(floor_start);

    const auto begun = Clock::now();
    const kq::Status started = start(s);
    const double start_seconds = seconds_since(begun);
    if (!started) {
      state.SkipWithError(started.error().text().c_str());
      return;
    }
    state.SetIterationTime(start_seconds);
    start_total += start_seconds;
    floor_total += floor_seconds;
    end_launchers(s.drive);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["start_s"] = start_total / n;
  state.counters["floor_s"] = floor_total / n;
  state.counters["ratio"] = start_total / floor_total;
  state.counters["workers"] = s.workers ? s.workers->size() : 0;
}
BENCHMARK(BM_WarmStartOf2GiBIn2048Files)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
