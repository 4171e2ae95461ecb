#include "kq/release/flow/launcher_start.h"
#include "kq/release/flow/launcher_start_testing.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <mutex>

#include "kq/base/error_text.h"
#include "kq/base/hex.h"
#include "kq/base/utf8.h"
#include "kq/platform/child_pipe.h"
#include "kq/platform/clock.h"
#include "kq/platform/ordinary_file.h"
#include "kq/platform/program_interpreter.h"
#include "kq/release/channel/qualification_hooks.h"
#include "kq/release/installation/cleanup_checks.h"
#include "kq/release/installation/identifier.h"
#include "kq/release/package/launcher_image.h"
#include "kq/release/runtime/process_custody.h"

namespace kq::release::flow {
namespace {

std::atomic<std::int64_t> g_readiness_limit_ms{
    std::chrono::duration_cast<std::chrono::milliseconds>(kReadinessLimit).count()};

// What a test runs just before the last steps of a start (see launcher_start_testing.h).
std::mutex g_launch_hook_mutex;
std::function<void(testing::LaunchStep)> g_launch_hook;

void before_launch_step(testing::LaunchStep step) {
  std::function<void(testing::LaunchStep)> hook;
  {
    const std::lock_guard lock(g_launch_hook_mutex);
    hook = g_launch_hook;
  }
  if (hook) hook(step);
}

// The manifest's entry for the release's launcher; a launcher the manifest does not declare is
// not in the verified release, and opening it would fail as for a missing file.
Result<Entry> declared_launcher(const Manifest& manifest) {
  const auto found = std::ranges::find(manifest.files, kLauncherName, &Entry::path);
  if (found == manifest.files.end()) return fail(os_error(ENOENT));
  return *found;
}

// Whether a proof may take the digest this process remembers for the file's state.
enum class Proof { remembered, bytes };

// Proves the launcher's bytes on the open file `image`: the manifest's length and digest,
// with the texts the release's re-verification gives a changed file ("file length", "file
// grew", "file truncated", "inventory file identity"). A remembered proof is cheap while the
// file is unchanged since it was verified, but a change that leaves the file's times as they
// were (file_digests.h) passes it; a proof of the bytes reads them all.
Status prove_launcher_file(int image, const Entry& declared, Proof proof) {
  const Digest digest =
      KQ_TRY(proof == Proof::remembered
                 ? platform::hash_open_ordinary_file(image, declared.bytes)
                 : platform::hash_open_ordinary_file_bytes(image, declared.bytes));
  if (digest != KQ_TRY(parse_public_digest(declared.sha256))) {
    return fail("inventory file identity");
  }
  return ok();
}

// The same on the very file the child runs.
Status prove_launcher(const runtime::SpawnedChild& child, const Entry& declared, Proof proof) {
  return prove_launcher_file(child.image.get(), declared, proof);
}

// Whether the pipe holds data now; a failing look counts as none.
std::size_t waiting_bytes(const runtime::SpawnedChild& child) {
  auto available = platform::pipe_bytes_available(child.ready_pipe.get());
  return available ? *available : 0;
}

Result<ReadinessOutcome> read_message(runtime::SpawnedChild& child, std::string_view attempt_id,
                                      std::size_t available) {
  if (available != runtime::kReadinessAckBytes) return fail("readiness IPC bound");
  std::array<std::uint8_t, runtime::kReadinessAckBytes> message{};
  const std::size_t read = KQ_TRY(platform::read_pipe(child.ready_pipe.get(), message));
  if (read < message.size()) return fail("readiness IPC identity");
  KQ_TRY(runtime::check_readiness_ack(message, attempt_id, child.identity));
  return ReadinessOutcome::Ready;
}

}  // namespace

Result<ReadinessOutcome> await_readiness(runtime::SpawnedChild& child,
                                         std::string_view attempt_id,
                                         std::chrono::milliseconds limit) {
  const auto deadline = KQ_TRY(platform::monotonic_now()) + limit;
  // Watched between looks while a writer may still send the message.
  int pipe_watched = child.ready_pipe.get();
  for (;;) {
    if (const std::size_t available = waiting_bytes(child); available != 0) {
      return read_message(child, attempt_id, available);
    }
    auto exited = child.process.has_exited();
    if (!exited) return fail("process custody unknown");
    // Looked at after the child: a keeper's end is seen before the end of the child it kills.
    KQ_TRY(runtime::ensure_child_held(child));
    if (*exited) return ReadinessOutcome::ExitedEarly;
    if (KQ_TRY(platform::monotonic_now()) >= deadline) {
      KQ_TRY(runtime::release_child_job(child));
      return ReadinessOutcome::Unconfirmed;
    }
    // The next look comes after the poll interval at the latest, and as soon as the message
    // arrives or the child ends.
    if (child.process.wait_for_end_or(pipe_watched, kReadinessPoll)) pipe_watched = -1;
  }
}

Result<std::vector<std::string>> launcher_arguments(std::string_view install_root,
                                                    std::string_view attempt_id) {
  if (!valid_utf8(install_root)) return fail("installation path encoding");
  return std::vector<std::string>{"--install-root", std::string(install_root), "--attempt",
                                  std::string(attempt_id)};
}

Result<runtime::ChildEnvironment> launcher_environment(const std::optional<std::string>& drive) {
  std::map<std::string, std::string> hooks = KQ_TRY(qualification_hook_environment());
  runtime::ChildEnvironment environment(hooks.begin(), hooks.end());
  if (drive) {
    if (!valid_utf8(*drive)) return fail("installation path encoding");
    environment[std::string(kDriveVariable)] = *drive;
  }
  return environment;
}

Status check_launcher_program(const std::filesystem::path& root,
                              const std::filesystem::path& release_dir, const Release& release) {
  const Entry declared = KQ_TRY(declared_launcher(release.manifest));
  // Opened once, below the directory it tested; what is judged is what this descriptor reads.
  const platform::OrdinaryFile launcher =
      KQ_TRY(platform::open_ordinary_path(release_dir / kLauncherName));
  KQ_TRY(prove_launcher_file(launcher.file.get(), declared, Proof::remembered));
  if (auto judged =
          package::check_launcher_file(launcher.file.get(), release.manifest.platform, root);
      !judged) {
    return fail(std::string(kLauncherName) + ": " + judged.error().text());
  }
  return ok();
}

Status ensure_transition_processes_gone(const Handoff& transition, const ProcessIdentity& self) {
  if (transition.child) KQ_TRY(runtime::ensure_prior_process_gone(*transition.child));
  if (!(transition.parent == self)) KQ_TRY(runtime::ensure_prior_process_gone(transition.parent));
  return ok();
}

Result<ReadinessOutcome> start_launcher(installation::Installation installation,
                                        const std::optional<std::string>& drive) {
  std::optional<installation::Installation> open(std::move(installation));
  if (!open->selection.active) return fail("no completed active release");
  const Release active = *open->selection.active;
  const std::filesystem::path release_dir =
      KQ_TRY(installation::verify_selected_release(*open, active));
  const Entry declared = KQ_TRY(declared_launcher(active.manifest));
  const ProcessIdentity self = KQ_TRY(runtime::current_process_identity());
  const std::optional<Handoff> recorded = open->selection.transition;
  if (recorded) KQ_TRY(ensure_transition_processes_gone(*recorded, self));

  const std::string fresh = KQ_TRY(installation::new_random_identifier());
  const std::string attempt =
      recorded && recorded->phase == HandoffPhase::pending_launch ? recorded->attempt : fresh;
  Selection pending = open->selection;
  pending.transition = Handoff{
      .attempt = attempt,
      .from_artifact = pending.previous ? pending.previous->artifact_sha256 : active.artifact_sha256,
      .to_artifact = active.artifact_sha256,
      .phase = HandoffPhase::pending_launch,
      .parent = recorded ? recorded->parent : self,
      .child = std::nullopt,
  };
  KQ_TRY(installation::replace_installation_state(*open, std::move(pending)));

  const std::filesystem::path root = open->root;
  const std::string launcher = (release_dir / kLauncherName).native();
  const std::vector<std::string> arguments =
      KQ_TRY(launcher_arguments(open->root.native(), attempt));
  const runtime::ChildEnvironment environment = KQ_TRY(launcher_environment(drive));
  runtime::SpawnedChild child = KQ_TRY(runtime::spawn_child(launcher, arguments, environment));
  KQ_TRY(qualification_cut("launcher_spawned", attempt));
  Selection with_child = open->selection;
  with_child.transition->child = child.identity;
  KQ_TRY(installation::replace_installation_state(*open, std::move(with_child)));
  KQ_TRY(qualification_cut("launcher_recorded", attempt));
  // Leases and state files are let go of before the launcher runs.
  open.reset();

  // The child runs the file that was open when spawn_child tested it, so nothing renamed over
  // its name since can run instead. Its bytes are proven on that file twice. First before the
  // gate opens, from the remembered digest, so that a file changed since the release was
  // verified is never exec'd. Then, reading every byte, once the exec has happened, when a
  // binary image can no longer be written: while the child is stopped before the first
  // instruction of its image, where this system lets the bootstrap trace its child, so that no
  // byte the manifest does not authorize ever runs; elsewhere just after the image began to
  // run, so that it does not go on running on bytes nobody proved. Any failure drops the child,
  // whose job ends it.
  //
  // The interpreter the kernel will map for it is judged by its name before the gate opens and,
  // at the exec stop, by what the kernel mapped: a link may change in between, and a name may
  // resolve from the launcher's own state (its working directory is the release directory). The
  // name is the one the spawn's test of the image read through the same descriptor, bytes the
  // proof then finds unchanged.
  before_launch_step(testing::LaunchStep::proof);
  KQ_TRY(prove_launcher(child, declared, Proof::remembered));
  if (child.interpreter) KQ_TRY(platform::check_interpreter_outside(*child.interpreter, root));
  before_launch_step(testing::LaunchStep::resume);
  KQ_TRY(runtime::resume_child(
      child, [&] { return prove_launcher(child, declared, Proof::bytes); }, root));
  KQ_TRY(qualification_cut("launcher_resumed", attempt));
  const ReadinessOutcome outcome = KQ_TRY(
      await_readiness(child, attempt, std::chrono::milliseconds(g_readiness_limit_ms.load())));
  if (outcome == ReadinessOutcome::Ready) KQ_TRY(runtime::release_child_job(child));
  return outcome;
}

namespace testing {

void set_readiness_limit(std::chrono::milliseconds limit) { g_readiness_limit_ms.store(limit.count()); }

void set_before_launch_step(std::function<void(LaunchStep)> hook) {
  const std::lock_guard lock(g_launch_hook_mutex);
  g_launch_hook = std::move(hook);
}

}  // namespace testing

}  // namespace kq::release::flow
