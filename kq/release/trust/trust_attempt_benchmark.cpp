// A full trust attempt over the seed repository in $KQ_TRUST_BENCH_REPO (a repository made by
// tools/fixtures/make_repository.js, e.g. with 20 root rotations): each iteration opens a fresh
// trust store from the repository's first root and runs one attempt, so every root, the
// timestamp, snapshot and targets are fetched, verified, replayed and published in trust.bin.
// Run by tests/trust/benchmark.sh beside tuf-js refreshing the same repository.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "kq/platform/temp_dir.h"
#include "kq/release/trust/provenance.h"
#include "kq/release/trust/trust_attempt.h"
#include "tests/trust/fixture_repository.h"

namespace {

namespace trust = kq::release::trust;

void BM_TrustAttemptFromFirstRoot(benchmark::State& state) {
  const char* repo = std::getenv("KQ_TRUST_BENCH_REPO");
  if (repo == nullptr) {
    state.SkipWithError("KQ_TRUST_BENCH_REPO names no repository");
    return;
  }
  const std::filesystem::path dir = repo;
  const kq::Bytes root = kq::testing::read_bytes(dir / "client/root.json");
  const std::uint64_t now = kq::testing::now_ms();
  std::size_t records = 0;
  for (auto _ : state) {
    state.PauseTiming();
    kq::platform::testing::TempDir tmp;
    auto owner = trust::save_trust_store(tmp / "trust", root);
    state.ResumeTiming();
    if (!owner) {
      state.SkipWithError(owner.error().text().c_str());
      return;
    }
    auto authorization = trust::update_trust(dir, *owner, "client.vqa", now);
    if (!authorization) {
      state.SkipWithError(authorization.error().text().c_str());
      return;
    }
    records = (*owner->state->lock())->payload.records.size();
    benchmark::DoNotOptimize(authorization);
    state.PauseTiming();
    owner = kq::fail("closed");
    state.ResumeTiming();
  }
  state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(BM_TrustAttemptFromFirstRoot)->Unit(benchmark::kMillisecond);

// One replay from the start of the log such an attempt leaves (clock, 20 roots, timestamp,
// snapshot, targets): the work of every open and every receipt check. Within an attempt, each
// fetch and store replays only the records its log gained since the attempt's last replay.
void BM_ReplayOfTheFinalLog(benchmark::State& state) {
  const char* repo = std::getenv("KQ_TRUST_BENCH_REPO");
  if (repo == nullptr) {
    state.SkipWithError("KQ_TRUST_BENCH_REPO names no repository");
    return;
  }
  const kq::Bytes root = kq::testing::read_bytes(std::filesystem::path(repo) / "client/root.json");
  kq::platform::testing::TempDir tmp;
  auto owner = trust::save_trust_store(tmp / "trust", root);
  if (!owner || !trust::update_trust(repo, *owner, "client.vqa", kq::testing::now_ms())) {
    state.SkipWithError("the attempt failed");
    return;
  }
  const trust::Payload log = (*owner->state->lock())->payload;
  for (auto _ : state) benchmark::DoNotOptimize(trust::check_metadata_provenance(log, root));
}
BENCHMARK(BM_ReplayOfTheFinalLog)->Unit(benchmark::kMillisecond);

}  // namespace
