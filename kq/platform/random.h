// The operating system's random source.
#pragma once

#include <cstdint>
#include <span>

#include "kq/base/error.h"

namespace kq::platform {

// Fills `out` from getrandom (blocking only until the kernel's pool is first initialised);
// a failure is the system's error text.
Status fill_random(std::span<std::uint8_t> out);

}  // namespace kq::platform
