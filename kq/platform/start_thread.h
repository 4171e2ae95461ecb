// Starting a thread as a call that can fail: the system may refuse a new thread (a task limit,
// no memory), and the refusal is an error value, never an exception that ends the process.
#pragma once

#include <cstddef>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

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

// Up to `count` more threads appended to `threads`, the one of index i running body(i): as many
// as the system allows, the first refusal ending the starts, so that the caller does the work
// with those that started (or on its own thread). Room is reserved first, so that a thread that
// started is never dropped unjoined.
template <class Thread, class Body>
void start_threads(std::vector<Thread>& threads, std::size_t count, const Body& body) {
  threads.reserve(threads.size() + count);
  for (std::size_t i = 0; i < count; ++i) {
    auto thread = start_thread<Thread>([body, i] { body(i); });
    if (!thread) return;
    threads.push_back(std::move(*thread));
  }
}

}  // namespace kq::platform
