// Full trust attempts over seed repositories that tools/fixtures/make_repository.js generates
// with 1, 20 and 50 root rotations: each iteration opens a fresh trust store from the first root
// and runs one attempt, so every root, the timestamp, snapshot and targets are fetched,
// verified, replayed and published in trust.bin.
//
// Beside each attempt, in the same iteration, its floor: the durable publications the attempt
// must make, timed as publish_state_file calls alone (the very frames the attempt published,
// encoded beforehand, into a fresh trust store: the clock record, each root twice, timestamp,
// snapshot and targets), plus the two verifications every document must pass: the TUF
// client's (a bare refresh over the same files, storing nothing) and the replay's (one replay
// of the final log). Counters: floor_ms, and ratio = attempt time / floor.
//
//   KQ_SOURCE_DIR=$PWD build/kq/release/trust/trust_attempt_benchmark
// (tests/trust/benchmark.sh runs it beside tuf-js refreshing the 20-rotation repository.)
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <variant>
#include <vector>

#include "kq/platform/temp_dir.h"
#include "kq/release/trust/provenance.h"
#include "kq/release/trust/trust_attempt.h"
#include "kq/release/trust/trust_frame.h"
#include "kq/release/trust/utc_from_millis.h"
#include "kq/tuf/updater.h"
#include "tests/trust/fixture_repository.h"

namespace {

namespace trust = kq::release::trust;
using Clock = std::chrono::steady_clock;

struct Generated {
  kq::platform::testing::TempDir dir;
  kq::Result<kq::testing::FixtureRepository> repo = kq::fail("not made");
};

// One repository per rotation count, generated on first use.
const kq::Result<kq::testing::FixtureRepository>& repository(int rotations) {
  static std::map<int, std::unique_ptr<Generated>> made;
  auto& slot = made[rotations];
  if (!slot) {
    slot = std::make_unique<Generated>();
    slot->repo = kq::testing::make_fixture_repository("rotations-" + std::to_string(rotations),
                                                      slot->dir / "repo");
  }
  return slot->repo;
}

// The frames an attempt that left `log` published, in order: after each record the log up to
// it, and a root record's log twice (its numbered copy publishes the same log again).
std::vector<kq::Bytes> published_frames(const trust::Payload& log) {
  std::vector<kq::Bytes> frames;
  trust::Payload prefix = log;
  prefix.records.clear();
  for (const auto& record : log.records) {
    prefix.records.push_back(record);
    const auto* metadata = std::get_if<trust::MetadataRecord>(&record);
    const int times = metadata != nullptr && metadata->role == "root" ? 2 : 1;
    for (int i = 0; i < times; ++i) frames.push_back(*trust::encode_trust_frame(prefix, false));
  }
  return frames;
}

// The floor of one attempt over `repo` that publishes `frames` and leaves `log`: its
// publications alone, a bare TUF client refresh and one replay.
Clock::duration floor_of(const kq::testing::FixtureRepository& repo, const std::vector<kq::Bytes>& frames,
                         const trust::Payload& log, const kq::tuf::UtcTime& now) {
  kq::platform::testing::TempDir tmp;
  auto owner = trust::save_trust_store(tmp / "trust", repo.root);
  if (!owner) return Clock::duration::max();
  auto state = owner->state->lock();
  trust::TrustState& s = **state;
  const auto started = Clock::now();
  for (const auto& frame : frames) {
    if (!kq::platform::publish_state_file(s.lease, s.held, frame, trust::kTrustFrameCapacity, true)) {
      return Clock::duration::max();
    }
  }
  auto database = trust::parse_bootstrap_root(repo.root);
  if (!database) return Clock::duration::max();
  kq::tuf::testing::FileRepository remote(repo.dir);
  kq::tuf::testing::RecordingStore local;
  kq::tuf::Updater client(std::move(*database), {}, remote, local);
  if (!client.refresh(now)) return Clock::duration::max();
  benchmark::DoNotOptimize(trust::check_metadata_provenance(log, repo.root));
  return Clock::now() - started;
}

// One attempt from a fresh trust store: its time, and the log it left.
kq::Result<std::pair<Clock::duration, trust::Payload>> time_attempt(
    const kq::testing::FixtureRepository& repo, std::uint64_t now) {
  kq::platform::testing::TempDir tmp;
  auto owner = KQ_TRY(trust::save_trust_store(tmp / "trust", repo.root));
  const auto started = Clock::now();
  auto authorization = trust::update_trust(repo.dir, owner, "client.vqa", now);
  const auto took = Clock::now() - started;
  if (!authorization) return kq::fail(authorization.error());
  benchmark::DoNotOptimize(authorization);
  return std::pair{took, (*owner.state->lock())->payload};
}

void BM_TrustAttemptFromFirstRoot(benchmark::State& state) {
  const auto& repo = repository(static_cast<int>(state.range(0)));
  if (!repo) {
    state.SkipWithError(repo.error().text().c_str());
    return;
  }
  const std::uint64_t now = kq::testing::now_ms();
  const auto start = trust::utc_from_millis(now);
  auto first = time_attempt(*repo, now);
  if (!first) {
    state.SkipWithError(first.error().text().c_str());
    return;
  }
  const trust::Payload& log = first->second;
  const std::vector<kq::Bytes> frames = published_frames(log);
  Clock::duration attempts{}, floors{};
  std::uint64_t round = 0;
  for (auto _ : state) {
    // Attempt and floor take turns going first, so that neither always follows the other's
    // clean-up on the disk.
    const bool floor_first = round++ % 2 == 1;
    if (floor_first) floors += floor_of(*repo, frames, log, *start);
    auto attempt = time_attempt(*repo, now);
    if (!attempt) {
      state.SkipWithError(attempt.error().text().c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(attempt->first).count());
    attempts += attempt->first;
    if (!floor_first) floors += floor_of(*repo, frames, log, *start);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["records"] = static_cast<double>(log.records.size());
  state.counters["publications"] = static_cast<double>(frames.size());
  state.counters["floor_ms"] = std::chrono::duration<double, std::milli>(floors).count() / iterations;
  state.counters["ratio"] = std::chrono::duration<double>(attempts) / std::chrono::duration<double>(floors);
}
BENCHMARK(BM_TrustAttemptFromFirstRoot)->Arg(1)->Arg(20)->Arg(50)->UseManualTime()->Unit(benchmark::kMillisecond);

// One replay from the start of the log such an attempt leaves: the work of every open and every
// receipt check. Within an attempt, each fetch and store replays only the records its log
// gained since the attempt's last replay.
void BM_ReplayOfTheFinalLog(benchmark::State& state) {
  const auto& repo = repository(static_cast<int>(state.range(0)));
  if (!repo) {
    state.SkipWithError(repo.error().text().c_str());
    return;
  }
  kq::platform::testing::TempDir tmp;
  auto owner = trust::save_trust_store(tmp / "trust", repo->root);
  if (!owner || !trust::update_trust(repo->dir, *owner, "client.vqa", kq::testing::now_ms())) {
    state.SkipWithError("the attempt failed");
    return;
  }
  const trust::Payload log = (*owner->state->lock())->payload;
  for (auto _ : state) benchmark::DoNotOptimize(trust::check_metadata_provenance(log, repo->root));
}
BENCHMARK(BM_ReplayOfTheFinalLog)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
