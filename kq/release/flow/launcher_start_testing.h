// Test-only control of the launcher start. Nothing in the program's inputs reaches it; only test
// code that includes this header can change how long a run waits for readiness.
#pragma once

#include <chrono>

namespace kq::release::flow::testing {

// How long start_launcher waits for the readiness message (kReadinessLimit unless a test
// shortens it, so that a silent launcher reaches Unconfirmed through the whole flow quickly).
void set_readiness_limit(std::chrono::milliseconds limit);

}  // namespace kq::release::flow::testing
