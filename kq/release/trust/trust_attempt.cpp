/*
 * Runs a trust attempt in a fixed order: raise the owner's generation, replay the log and record
 * the clock, refresh the TUF client from the replayed database, then check the client's result
 * against the stored payload and authorize the target. The state lock is held by the first and
 * last stages but not across the refresh, so the last stage reads the state afresh. Both
 * update_trust forms share this path and differ only in the remote repository they build.
 */
#include "kq/release/trust/trust_attempt.h"

#include <functional>

#include "kq/release/trust/provenance.h"
#include "kq/release/trust/release_rules.h"
#include "kq/release/trust/utc_from_millis.h"
#include "kq/tuf/updater.h"

namespace kq::release::trust {
namespace {

// Unless the attempt succeeds, raises the generation once more and poisons the trust state.
class AttemptGuard {
 public:
  // Shares ownership of both objects, so the destructor can reach them whatever happens to the
  // owner meanwhile.
  AttemptGuard(std::shared_ptr<TrustCell> trust, std::shared_ptr<Generation> generation)
      : trust_(std::move(trust)), generation_(std::move(generation)) {}
  ~AttemptGuard() {
    if (succeeded_) return;
    // An attempt that took generation 7 and fails leaves the counter at 8, so nothing carrying 7
    // can count as current.
    generation_->fetch_add(1);
    if (auto state = trust_->lock()) (*state)->attempt_poisoned = true;
  }
  AttemptGuard(const AttemptGuard&) = delete;
  AttemptGuard& operator=(const AttemptGuard&) = delete;
  void succeed() { succeeded_ = true; }

 private:
  std::shared_ptr<TrustCell> trust_;
  std::shared_ptr<Generation> generation_;
  bool succeeded_ = false;
};

using MakeRemote =
    std::function<std::unique_ptr<tuf::RemoteRepository>(std::shared_ptr<AttemptContext>)>;

// Steps 4-9: under the trust mutex, the replay and the clock record.
Result<tuf::TrustedState> record_clock(TrustCell& cell, std::uint64_t now_ms, ReplayMemo& replay) {
  auto locked = cell.lock();
  if (!locked) return fail("trust mutex poisoned");
  TrustState& state = **locked;
  if (state.attempt_poisoned) return fail("trust attempt poisoned; close and reopen");
  AcceptedMetadata view = KQ_TRY(replay.replay(state.payload, state.bootstrap));
  // With a last clock of 1000, a reading of 999 is refused, 1000 goes on without a new record, and
  // 1001 appends one. Logged clocks therefore never run backwards through this function.
  if (view.last_clock && *view.last_clock > now_ms) return fail("clock regression");
  if (!view.last_clock || *view.last_clock < now_ms) {
    Payload next = state.payload;
    next.records.push_back(ClockRecord{now_ms});
    KQ_TRY(persist_trust_records(state, std::move(next), /*compress=*/false, /*counted=*/false));
  }
  state.publication_count = 0;
  return std::move(view.database);
}

Result<TargetAuthorization> run_attempt(const TrustOwner& owner, std::string_view target,
                                        std::uint64_t now_ms, const MakeRemote& make_remote) {
  // fetch_add returns the old value, so adding 1 gives this attempt's own number: 4 in the counter
  // yields 5. Raising it first revokes earlier authorizations even if this attempt fails at once.
  const std::uint64_t generation = owner.generation->fetch_add(1) + 1;
  // Declared before `locked` below, so on an early return that lock is released first and the
  // guard's destructor can take it. Swapping the two would make the destructor lock a state this
  // function still holds.
  AttemptGuard guard(owner.state, owner.generation);
  const tuf::UtcTime start = KQ_TRY(utc_from_millis(now_ms));
  auto context = std::make_shared<AttemptContext>();
  // The memo lives in the context, so the final check below replays through the same one.
  tuf::TrustedState database = KQ_TRY(record_clock(*owner.state, now_ms, context->replay));

  context->trust = owner.state;
  context->generation = owner.generation;
  context->now_ms = now_ms;
  context->attempt_generation = generation;
  std::unique_ptr<tuf::RemoteRepository> remote = make_remote(context);
  TrustStoreRepository local(context);
  tuf::Updater client(std::move(database), tuf::UpdaterSettings{}, *remote, local);
  if (auto s = client.refresh(start); !s) return fail(tuf_error(s.error()));
  auto path = tuf::target_path(target);
  if (!path) return fail(tuf_error(path.error()));
  auto description = client.state().find_target(*path);
  if (!description) return fail(tuf_error(description.error()));

  auto locked = owner.state->lock();
  if (!locked) return fail("trust mutex poisoned");
  TrustState& state = **locked;
  // The state was unlocked during the refresh, so the flag seen by record_clock may be out of
  // date.
  if (state.attempt_poisoned) return fail("trust attempt poisoned");
  const AcceptedMetadata view = KQ_TRY(context->replay.replay(state.payload, state.bootstrap));
  KQ_TRY(check_live_durable(view, client.state(), start));
  const Digest sha256 = KQ_TRY(target_sha256(*description));
  // The digest of the payload's compact JSON, which the store keeps beside it as published.
  const Digest prefix = state.published_json.sha256();
  // Comes after the last check, so a return from any earlier step leaves the guard armed.
  guard.succeed();
  return TargetAuthorization{std::string(target), owner.generation, description->length, sha256,
                             prefix, generation};
}

}  // namespace

Result<TargetAuthorization> update_trust(const std::filesystem::path& seed_dir,
                                         const TrustOwner& owner, std::string_view target,
                                         std::uint64_t now_ms) {
  // Capturing by reference holds because run_attempt calls the factory before it returns.
  return run_attempt(owner, target, now_ms, [&](std::shared_ptr<AttemptContext> context) {
    return std::make_unique<SeedRepository>(seed_dir, std::move(context));
  });
}

Result<TargetAuthorization> update_trust(Channel channel, CancelFlag cancelled,
                                         const TrustOwner& owner, std::string_view target,
                                         std::uint64_t now_ms, TlsAnchors anchors) {
  // The factory moves from the captured parameters, so it is good for one call, and run_attempt
  // makes just one.
  return run_attempt(owner, target, now_ms, [&](std::shared_ptr<AttemptContext> context) {
    return std::make_unique<RemoteMetadataRepository>(std::move(channel.repository_base),
                                                      std::move(cancelled),
                                                      std::move(context), std::move(anchors));
  });
}

}  // namespace kq::release::trust
