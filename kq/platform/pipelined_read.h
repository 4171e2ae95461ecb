// Reading a whole file while the caller works on the bytes already read.
//
// Hashing a large file spends a fifth of its time in the kernel's copy into the read buffer.
// read_pipelined moves that copy to a reader thread of its own, one buffer ahead of the caller,
// so the caller's thread does nothing but its own work on the bytes.
#pragma once

#include <cstdint>
#include <functional>

#include "kq/base/bytes.h"
#include "kq/base/error.h"

namespace kq::platform {

// Reads the open file `fd` from its current offset, in reads of at most 64 KiB, until its end
// or until more than `most` bytes have come, whichever is first, and hands every byte read to
// `consume` in order, on the calling thread. Returns the number of bytes read (more than
// `most` when the file goes on past it), or the error of the first read that fails, after the
// bytes before it have been consumed. A `most` below 1 MiB, or a reader thread
// that cannot be started, is read on the calling thread in the same reads.
Result<std::uint64_t> read_pipelined(int fd, std::uint64_t most,
                                     const std::function<void(ByteView)>& consume);

}  // namespace kq::platform
