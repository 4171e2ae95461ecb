// Reads of the /proc file system shared by the process calls: small files and links, each read
// through the fault seam as one Op::proc call, failing with the errno of the first failing step.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

namespace kq::platform {

// The whole content of a /proc file of at most `bound` bytes (E2BIG when it holds more).
std::expected<std::string, int> read_proc_file(const std::string& path, std::size_t bound);

// The target of a /proc link such as /proc/<pid>/exe.
std::expected<std::string, int> read_proc_link(const std::string& path);

}  // namespace kq::platform
