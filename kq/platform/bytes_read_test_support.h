// How many bytes this process has read, as the kernel counts them: a test's way to tell whether
// a check read a file or took what it knew of it.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace kq::platform::testing {

// The bytes this process has read so far through every read call (/proc/self/io's rchar).
inline std::uint64_t bytes_read_so_far() {
  std::ifstream io("/proc/self/io");
  std::string name;
  std::uint64_t value = 0;
  while (io >> name >> value) {
    if (name == "rchar:") return value;
  }
  return 0;
}

}  // namespace kq::platform::testing
