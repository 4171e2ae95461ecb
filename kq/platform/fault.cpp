#include "kq/platform/fault.h"

#include <array>
#include <atomic>
#include <utility>

namespace kq::platform {
namespace {

struct Plan {
  std::atomic<bool> armed{false};
  std::atomic<unsigned> nth{0};
  std::atomic<int> err{0};
  std::atomic<unsigned> calls{0};
  // The action plan: set up by a test before `action_armed`, taken by the call that runs it.
  std::atomic<bool> action_armed{false};
  std::atomic<unsigned> action_nth{0};
  std::function<void()> action;
};

std::array<Plan, static_cast<std::size_t>(Op::count_)> g_plans;
// A cheap gate so that production runs touch only one atomic per call.
std::atomic<bool> g_any_armed{false};
std::atomic<bool> g_counting{false};

Plan& plan_of(Op op) { return g_plans[static_cast<std::size_t>(op)]; }

}  // namespace

int injected_errno(Op op) noexcept {
  if (!g_counting.load(std::memory_order_relaxed)) return 0;
  Plan& plan = plan_of(op);
  const unsigned call = plan.calls.fetch_add(1) + 1;
  if (plan.action_armed.load() && call == plan.action_nth.load() &&
      plan.action_armed.exchange(false)) {
    std::function<void()> action = std::exchange(plan.action, nullptr);
    action();
  }
  if (!g_any_armed.load() || !plan.armed.load()) return 0;
  const unsigned nth = plan.nth.load();
  if (nth == 0) return plan.err.load();
  if (call == nth) {
    plan.armed.store(false);
    return plan.err.load();
  }
  return 0;
}

namespace testing {

void arm(Op op, unsigned nth, int err) noexcept {
  Plan& plan = plan_of(op);
  plan.calls.store(0);
  plan.nth.store(nth);
  plan.err.store(err);
  plan.armed.store(true);
  g_counting.store(true);
  g_any_armed.store(true);
}

void arm_action(Op op, unsigned nth, std::function<void()> action) {
  Plan& plan = plan_of(op);
  plan.action_armed.store(false);
  plan.calls.store(0);
  plan.action = std::move(action);
  plan.action_nth.store(nth);
  plan.action_armed.store(true);
  g_counting.store(true);
}

void disarm_all() noexcept {
  for (Plan& plan : g_plans) {
    plan.armed.store(false);
    plan.action_armed.store(false);
    plan.calls.store(0);
  }
  g_any_armed.store(false);
  // Counting stays on once a test has used the seam, so calls() keeps working.
}

unsigned calls(Op op) noexcept { return plan_of(op).calls.load(); }

}  // namespace testing
}  // namespace kq::platform
