// Exact reads from an open package file.
#pragma once

#include <cstdint>
#include <span>

#include "kq/base/error.h"

namespace kq::release::package {

// Fills `buffer` from `offset`; a file that ends first fails with "unexpected end of file",
// a system failure with its text.
Status read_exact_at(int fd, std::uint64_t offset, std::span<std::uint8_t> buffer);

}  // namespace kq::release::package
