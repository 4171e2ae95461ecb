// Test-only controls of the qualification hooks. Nothing in the program's inputs reaches these;
// only test code that includes this header can change the hooks' behaviour.
#pragma once

#include <chrono>

namespace kq::release::testing {

// How long a matched cut waits for its release file (30 seconds unless a test shortens it).
void set_qualification_release_wait(std::chrono::milliseconds wait);

// Turns the hooks on or off directly and forgets that the warning was written.
void reset_test_hooks(bool enabled);

}  // namespace kq::release::testing
