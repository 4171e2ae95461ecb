// The anonymous pipe between this process and a child it starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "kq/base/error.h"
#include "kq/platform/unique_fd.h"

namespace kq::platform {

struct PipeEnds {
  UniqueFd read;
  UniqueFd write;
};

// A new pipe. Both ends are close-on-exec, so no child inherits them unless its start says so,
// and both are numbered above the standard descriptors 0 to 2, so that a child can keep one of
// them under its own number. A failure gives the OS error text.
Result<PipeEnds> make_pipe();

// The number of bytes waiting in the pipe, without reading them. A pipe whose writers are all
// gone and that holds nothing reports 0.
Result<std::size_t> pipe_bytes_available(int read_fd);

// One read of at most buffer.size() bytes; 0 at end of file.
Result<std::size_t> read_pipe(int read_fd, std::span<std::uint8_t> buffer);

// Moves `fd` to a number above 2 (keeping close-on-exec) when it is one of the standard
// descriptors; a failure gives the OS error text.
Status move_above_standard_descriptors(UniqueFd& fd);

}  // namespace kq::platform
