// The admission of reference chains of growing depth, their pinned asset files enlarged to the
// bounds their pins allow, beside the floor measured in the same iteration: `openssl dgst
// -sha256` over every file the walk opens, in the walk's order and as often as it opens it. Which
// files those are is recorded once per chain, untimed, by watching the pack's folders for opens
// while one admission runs.
#include <benchmark/benchmark.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "kq/content/chain/content_closure.h"
#include "kq/content/chain/file_pin.h"
#include "kq/content/equipment/equipment_definitions.h"
#include "kq/platform/temp_dir.h"
#include "tools/benchmark/benchmark_support.h"
#include "tools/content-pack/art_pack.h"
#include "tools/content-pack/melee_pack.h"
#include "tools/content-pack/reference_chain.h"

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
    {"deepest", pack::reference_chain},
};

// The documents of the chain: the root and, from each era, its predecessor.
int chain_length(const pack::Pack& built) {
  int length = 0;
  fs::path path = built.root;
  for (const pack::PackFile* file = pack::find_file(built, built.root); file != nullptr; ++length) {
    const std::string key = "\"predecessor\":{\"path\":\"";
    const auto at = file->bytes.find(key);
    if (at == std::string::npos) return length + 1;
    const auto begin = at + key.size();
    path = (path.parent_path() / file->bytes.substr(begin, file->bytes.find('"', begin) - begin)).lexically_normal();
    file = pack::find_file(built, path.string());
  }
  return length;
}

// Every asset file (not a content document) that the chain's documents pin, at the largest
// length its pin may declare: 4 MiB for the equipment's gear payloads (which the builder keeps
// under gear/), the pin bound for the others. Files whose digests the program compiles in keep
// their released lengths.
void enlarge_assets(pack::Pack& built) {
  std::vector<std::string> fixed;
  for (const auto& art : pack::reference_art_files()) fixed.emplace_back(art.path);
  std::vector<std::string> assets;
  for (const pack::PackFile& file : built.files) {
    if (!file.path.ends_with(".json") && std::ranges::find(fixed, file.path) == fixed.end()) assets.push_back(file.path);
  }
  std::uint32_t seed = 1000;
  for (const std::string& path : assets) {
    const std::uint64_t bound = path.starts_with("gear/") ? kq::content::equipment::kGearPayloadBound : kq::content::kPinnedAssetBound;
    pack::replace_file(built, path, pack::model_bytes(seed++, static_cast<std::size_t>(bound)));
  }
}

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

void BM_ContentClosure(benchmark::State& state, const Chain* chain) {
  kq::platform::testing::TempDir dir;
  std::string root_name;
  int length = 0;
  {
    pack::Pack built = chain->build();
    enlarge_assets(built);
    length = chain_length(built);
    root_name = built.root;
    if (auto written = pack::write_pack(dir.path(), built); !written) {
      state.SkipWithError(written.error().text().c_str());
      return;
    }
  }
  const fs::path root = dir.path() / root_name;
  std::string error;
  const std::vector<fs::path> files = opened_files(dir.path(), root, error);
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::uint64_t hashed = 0;
  std::string floor = "openssl dgst -sha256";
  for (const fs::path& file : files) {
    floor += " " + quote(file);
    hashed += fs::file_size(file);
  }
  floor += " >/dev/null";

  time_beside_floor(state, floor, "closure", [&] {
    return timed([&]() -> kq::Status {
      if (auto set = kq::content::check_content_closure(root); !set) return kq::fail(set.error());
      return kq::ok();
    });
  });
  state.counters["documents"] = length;
  state.counters["files_opened"] = static_cast<double>(files.size());
  state.counters["MiB_hashed"] = static_cast<double>(hashed) / (1 << 20);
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
