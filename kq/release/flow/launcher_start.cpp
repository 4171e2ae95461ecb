#include "kq/release/flow/launcher_start.h"

#include <array>
#include <thread>

#include "kq/base/utf8.h"
#include "kq/platform/child_pipe.h"
#include "kq/platform/clock.h"
#include "kq/release/channel/qualification_hooks.h"

namespace kq::release::flow {
namespace {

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
  for (;;) {
    if (const std::size_t available = waiting_bytes(child); available != 0) {
      return read_message(child, attempt_id, available);
    }
    auto exited = child.process.has_exited();
    if (!exited) return fail("process custody unknown");
    if (*exited) return ReadinessOutcome::ExitedEarly;
    if (KQ_TRY(platform::monotonic_now()) >= deadline) {
      KQ_TRY(runtime::release_child_job(child));
      return ReadinessOutcome::Unconfirmed;
    }
    std::this_thread::sleep_for(kReadinessPoll);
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

}  // namespace kq::release::flow
