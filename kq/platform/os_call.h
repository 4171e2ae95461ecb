// How every wrapper in this folder makes a system call: the fault seam first, then the call,
// retried while a signal interrupts it, and a -1 result turned into the errno's display text.
#pragma once

#include <cerrno>
#include <type_traits>

#include "kq/base/error.h"
#include "kq/base/error_text.h"
#include "kq/platform/fault.h"

namespace kq::platform {

// The raw form, for callers that branch on the errno (ENOENT, EEXIST ...): sets `error` to the
// failing errno, or to 0 on success, and returns the call's own result.
template <class Call>
auto os_call_errno(Op op, Call&& call, int& error) -> std::invoke_result_t<Call&> {
  using R = std::invoke_result_t<Call&>;
  error = injected_errno(op);
  if (error != 0) return static_cast<R>(-1);
  for (;;) {
    const R rc = call();
    if (rc != static_cast<R>(-1)) return rc;
    if (errno != EINTR) {
      error = errno;
      return rc;
    }
  }
}

// The call's result, or the display text of its errno.
template <class Call>
auto os_call(Op op, Call&& call) -> Result<std::invoke_result_t<Call&>> {
  int error = 0;
  const auto rc = os_call_errno(op, call, error);
  if (error != 0) return fail(os_error(error));
  return rc;
}

}  // namespace kq::platform
