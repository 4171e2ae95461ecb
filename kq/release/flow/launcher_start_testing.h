// Test-only control of the launcher start. Nothing in the program's inputs reaches it; only test
// code that includes this header can change how long a run waits for readiness or act just
// before a launcher runs.
#pragma once

#include <chrono>
#include <functional>

namespace kq::release::flow::testing {

// How long start_launcher waits for the readiness message (kReadinessLimit unless a test
// shortens it, so that a silent launcher reaches Unconfirmed through the whole flow quickly).
void set_readiness_limit(std::chrono::milliseconds limit);

// The last two steps of a start before the launcher runs its image: the proof of its bytes on
// the file the child will run, and the resume that lets it run.
enum class LaunchStep { proof, resume };

// Runs `hook` in every start_launcher just before each of those steps, given the step (an empty
// hook: nothing). A test's way to change the launcher's file at the last moment.
void set_before_launch_step(std::function<void(LaunchStep)> hook);

}  // namespace kq::release::flow::testing
