// What the stand-in launcher records in its drive directory, read back by the flow's tests and
// benchmarks. Test code only.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "kq/platform/temp_dir.h"

namespace kq::release::flow::testing {

// The process ids of the launchers started with `drive`, oldest first: the first word of each
// line of its "launchers" file.
inline std::vector<pid_t> started_launchers(const std::filesystem::path& drive) {
  std::vector<pid_t> pids;
  std::istringstream lines(platform::testing::read_test_file(drive / "launchers").value_or(""));
  for (std::string line; std::getline(lines, line);) {
    pids.push_back(static_cast<pid_t>(std::stol(line.substr(0, line.find(' ')))));
  }
  return pids;
}

}  // namespace kq::release::flow::testing
