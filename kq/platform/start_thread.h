// Starting a thread as a call that can fail: the system may refuse a new thread (a task limit,
// no memory), and the refusal is an error value, never an exception that ends the process.
#pragma once

#include <system_error>
#include <thread>
#include <utility>

#include "kq/base/error.h"
#include "kq/base/error_text.h"
#include "kq/platform/fault.h"

namespace kq::platform {

// A std::thread or std::jthread running `body`, or the system's error text when it cannot be
// started ("Resource temporarily unavailable (os error 11)").
template <class Thread = std::thread, class Body>
Result<Thread> start_thread(Body&& body) {
  if (const int err = injected_errno(Op::thread)) return fail(os_error(err));
  try {
    return Thread(std::forward<Body>(body));
  } catch (const std::system_error& error) {
    return fail(os_error(error.code().value()));
  }
}

}  // namespace kq::platform
