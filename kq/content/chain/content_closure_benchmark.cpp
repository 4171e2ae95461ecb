// The admission of reference chains of growing depth, their pinned asset files enlarged to the
// bounds their pins allow, beside the floor measured in the same iteration: `openssl dgst
// -sha256`, on one thread, over each file the walk opens, once, in the order the walk first
// opens it. Which files those are is recorded once per chain, untimed, by watching the pack's
// folders for opens while one admission runs. The admission runs as the program runs it, with
// the process's workers started on every core, and as a fresh process would: before each
// iteration, untimed, every file it opens gets a new status change time, so that no digest the
// process remembers from an earlier iteration stands for it.
#include <benchmark/benchmark.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "kq/content/chain/content_closure.h"
#include "kq/content/chain/file_pin.h"
#include "kq/platform/temp_dir.h"
#include "kq/platform/worker_pool.h"
#include "tools/benchmark/benchmark_support.h"
#include "tools/content-pack/expedition_pack.h"
#include "tools/content-pack/melee_pack.h"
#include "tools/content-pack/recovery_pack.h"
#include "tools/content-pack/reference_chain.h"
#include "tools/content-pack/resupply_scene_pack.h"

namespace {

namespace fs = std::filesystem;
namespace pack = kq::content_pack;
using namespace kq::benchmarking;

pack::Pack equipment_chain() {
  pack::Pack built = pack::smallest_pack();
  pack::add_reference_equipment_eras(built);
  return built;
}

// The chains measured, shortest first; the last is the deepest reference chain.
struct Chain {
  const char* name;
  pack::Pack (*build)();
};
constexpr Chain kChains[] = {
    {"root_manifest", pack::smallest_pack},
    {"equipment", equipment_chain},
    {"workday", pack::reference_workday_pack},
    {"melee", pack::reference_melee_pack},
    {"resupply", pack::reference_resupply_pack},
    {"recovery_scene", pack::reference_recovery_scene_pack},
    {"expedition", pack::reference_expedition_pack},
    {"deepest", pack::reference_chain},
};

// The files one admission of `root` opens below `directory`, in order, as often as each.
std::vector<fs::path> opened_files(const fs::path& directory, const fs::path& root, std::string& error) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) {
    error = "inotify unavailable";
    return {};
  }
  std::map<int, fs::path> watched;
  const auto watch = [&](const fs::path& folder) {
    // Closes are watched too, so that two opens of one file are never merged into one event.
    const int wd = ::inotify_add_watch(fd, folder.c_str(), IN_OPEN | IN_CLOSE_NOWRITE);
    if (wd >= 0) watched[wd] = folder;
  };
  watch(directory);
  for (const auto& e : fs::recursive_directory_iterator(directory)) {
    if (e.is_directory()) watch(e.path());
  }
  if (auto set = kq::content::check_content_closure(root); !set) error = "admission: " + set.error().text();
  std::vector<fs::path> files;
  alignas(inotify_event) char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if ((event->mask & IN_OPEN) && !(event->mask & IN_ISDIR) && event->len > 0) {
        files.push_back(watched[event->wd] / event->name);
      }
      if (event->mask & IN_Q_OVERFLOW) error = "inotify queue overflow";
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(fd);
  return files;
}

// The asset files (not content documents) that one admission of the pack written in
// `directory` opens: the files its documents pin and the walk reserves. Private content, which
// the admission leaves unread, and files no document of the chain pins are not among them.
std::vector<std::string> reserved_assets(const fs::path& directory, const pack::Pack& built, std::string& error) {
  std::vector<std::string> assets;
  for (const fs::path& file : opened_files(directory, directory / built.root, error)) {
    const std::string path = file.lexically_relative(directory).generic_string();
    if (!path.ends_with(".json") && std::ranges::find(assets, path) == assets.end()) assets.push_back(path);
  }
  return assets;
}

// Whether the chain written in `directory` is still admitted with the asset at `path` replaced by
// `size` deterministic bytes and pinned anew up the chain. The written pack is put back after.
bool admitted_at(const fs::path& directory, const pack::Pack& built, const std::string& path, std::size_t size,
                 std::uint32_t seed) {
  pack::Pack trial = built;
  pack::replace_file(trial, path, pack::model_bytes(seed, size));
  pack::Pack changed, original;
  for (const pack::PackFile& file : trial.files) {
    const pack::PackFile* before = pack::find_file(built, file.path);
    if (before != nullptr && before->bytes == file.bytes) continue;
    changed.files.push_back(file);
    if (before != nullptr) original.files.push_back(*before);
  }
  bool admitted = false;
  if (pack::write_pack(directory, changed)) admitted = kq::content::check_content_closure(directory / built.root).has_value();
  (void)pack::write_pack(directory, original);
  return admitted;
}

// The largest length the chain admits for the asset at `path`, among the powers of two from the
// pin bound down (the bounds of the asset kinds are powers of two: 4 MiB for gear payloads, 64
// KiB for fitted art, ...); its own length when the chain admits no larger one, as for a file
// whose digest the program compiles in or whose size a contract fixes.
std::size_t admitted_length(const fs::path& directory, const pack::Pack& built, const std::string& path,
                            std::uint32_t seed) {
  const std::size_t own = pack::find_file(built, path)->bytes.size();
  // A file the chain refuses one byte longer is fixed, or already at its bound.
  if (!admitted_at(directory, built, path, own + 1, seed)) return own;
  for (std::size_t size = kq::content::kPinnedAssetBound; size > own; size /= 2) {
    if (admitted_at(directory, built, path, size, seed)) return size;
  }
  return own;
}

// The free bytes of the file system that holds `directory`.
std::uint64_t free_bytes(const fs::path& directory) {
  struct statvfs info {};
  if (::statvfs(directory.c_str(), &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

struct Enlarged {
  std::uint64_t disk_bytes = 0;  // of the whole enlarged pack
  int assets = 0;                // enlarged
  int kept = 0;                  // reserved assets the chain admits at no larger length
};

// Writes the chain into `directory` with each asset its admission reserves enlarged to the
// largest length the chain admits, re-pinned up the chain. An enlarged asset is written as soon
// as it is pinned and its bytes then dropped from `built`, so the pack never sits in memory
// whole; the documents, rewritten by every re-pin, are written last. Refused, with the figures,
// when the enlarged pack would take more than half the free space.
kq::Result<Enlarged> write_enlarged(const fs::path& directory, pack::Pack& built) {
  KQ_TRY(pack::write_pack(directory, built));
  std::string error;
  const std::vector<std::string> assets = reserved_assets(directory, built, error);
  if (!error.empty()) return kq::fail(error);

  std::map<std::string, std::size_t> lengths;
  std::uint32_t seed = 1000;
  for (const std::string& path : assets) lengths[path] = admitted_length(directory, built, path, seed++);

  Enlarged enlarged;
  for (const pack::PackFile& file : built.files) {
    const auto length = lengths.find(file.path);
    enlarged.disk_bytes += length == lengths.end() ? file.bytes.size() : length->second;
  }
  const std::uint64_t available = free_bytes(directory);
  if (enlarged.disk_bytes > available / 2) {
    return kq::fail("the enlarged pack needs " + std::to_string(enlarged.disk_bytes >> 20) + " MiB, " +
                    std::to_string(available >> 20) + " MiB are free");
  }

  seed = 1000;
  for (const std::string& path : assets) {
    const std::size_t length = lengths[path];
    const std::uint32_t own_seed = seed++;
    if (length == pack::find_file(built, path)->bytes.size()) {
      ++enlarged.kept;
      continue;
    }
    pack::replace_file(built, path, pack::model_bytes(own_seed, length));
    for (pack::PackFile& file : built.files) {
      if (file.path != path) continue;
      pack::Pack one;
      one.files.push_back({file.path, std::move(file.bytes)});
      file.bytes = std::string();
      KQ_TRY(pack::write_pack(directory, one));
    }
    ++enlarged.assets;
  }
  pack::Pack rest;
  for (const pack::PackFile& file : built.files) {
    const auto length = lengths.find(file.path);
    if (length == lengths.end() || file.bytes.size() == length->second) rest.files.push_back(file);
  }
  KQ_TRY(pack::write_pack(directory, rest));
  return enlarged;
}

// Gives each file a new status change time (its mode set to what it is), so that a digest
// remembered for its earlier state no longer matches it.
kq::Status renew_change_times(const std::vector<fs::path>& files) {
  for (const fs::path& file : files) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || ::chmod(file.c_str(), st.st_mode & 07777) != 0) {
      return kq::fail("the change time of " + file.string() + " cannot be renewed");
    }
  }
  return kq::ok();
}

void BM_ContentClosure(benchmark::State& state, const Chain* chain) {
  kq::platform::testing::TempDir dir;
  std::string root_name;
  int length = 0;
  Enlarged enlarged;
  {
    pack::Pack built = chain->build();
    length = static_cast<int>(pack::chain_documents(built).size());
    root_name = built.root;
    auto written = write_enlarged(dir.path(), built);
    if (!written) {
      state.SkipWithError(written.error().text().c_str());
      return;
    }
    enlarged = *written;
  }
  const fs::path root = dir.path() / root_name;
  std::string error;
  const std::vector<fs::path> files = opened_files(dir.path(), root, error);
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  // The floor hashes each file the walk opens once, in the order it first opens it.
  std::vector<fs::path> distinct;
  for (const fs::path& file : files) {
    if (std::ranges::find(distinct, file) == distinct.end()) distinct.push_back(file);
  }
  std::uint64_t hashed = 0;
  std::string floor = "openssl dgst -sha256";
  for (const fs::path& file : distinct) {
    floor += " " + quote(file);
    hashed += fs::file_size(file);
  }
  floor += " >/dev/null\n";
  // The command is run from a script file: a deep chain's paths outgrow the 128 KiB that one
  // argument of `sh -c` may hold.
  kq::platform::testing::TempDir script_dir;
  const fs::path script = script_dir.path() / "floor.sh";
  if (!(std::ofstream(script) << floor)) {
    state.SkipWithError("the floor's script cannot be written");
    return;
  }

  auto workers = kq::platform::WorkerPool::start(std::thread::hardware_concurrency());
  if (!workers) {
    state.SkipWithError(workers.error().text().c_str());
    return;
  }
  kq::platform::set_process_workers(workers->get());
  time_beside_floor(state, "sh " + quote(script), "closure", [&]() -> kq::Result<double> {
    KQ_TRY(renew_change_times(distinct));
    return timed([&]() -> kq::Status {
      if (auto set = kq::content::check_content_closure(root); !set) return kq::fail(set.error());
      return kq::ok();
    });
  });
  kq::platform::set_process_workers(nullptr);
  state.counters["documents"] = length;
  state.counters["files_opened"] = static_cast<double>(files.size());
  state.counters["files_distinct"] = static_cast<double>(distinct.size());
  state.counters["MiB_hashed"] = static_cast<double>(hashed) / (1 << 20);
  state.counters["MiB_on_disk"] = static_cast<double>(enlarged.disk_bytes) / (1 << 20);
  state.counters["assets_enlarged"] = enlarged.assets;
  state.counters["assets_kept"] = enlarged.kept;
}

[[maybe_unused]] const bool kRegistered = [] {
  for (const Chain& chain : kChains) {
    benchmark::RegisterBenchmark((std::string("BM_ContentClosure/") + chain.name).c_str(), BM_ContentClosure, &chain)
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
