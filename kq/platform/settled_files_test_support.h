// Waiting until files a test has just written stand for their state, by the very rule the
// program's remembered digests follow (change_time_settled): only then does a check take what an
// earlier check read of a file, and only then does every later change give the file another
// state. A file's change time can lie ahead of the file clock for longer than one of its ticks
// (a kernel may stamp it from its fine clock, and a loaded machine moves the coarse clock on
// late), so waiting for a tick, or any fixed time, is not enough.
#pragma once

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kq/platform/file_digests.h"
#include "kq/platform/file_ops.h"

namespace kq::platform::testing {

// Whether the file at `path` stands for its state now: its status change time, as this program
// reads it, is settled against a reading of the file clock taken for its descriptor before it was
// examined, as a check takes them. `never` is set, with the reason, when it cannot come to stand
// however long the test waits: a file system whose times this program does not judge, or a change
// time of whole seconds.
inline Result<bool> stands_for_state_now(const std::filesystem::path& path, std::string& never) {
  const UniqueFd fd = KQ_TRY(open_file(path, {}));
  const std::int64_t examined_from = file_clock_now_ns(fd.get());
  const FileInfo info = KQ_TRY(file_info(fd.get()));
  if (examined_from == kNoFileClock) never = "its file system's times are not judged by this machine's clock";
  if (info.changed_ns % 1'000'000'000 == 0) never = "its change time has no sub-second part";
  return change_time_settled(info.changed_ns, examined_from);
}

// Waits until every regular file at `paths` (for a directory, every regular file below it, links
// not followed) stands for its state, looking again every millisecond. Fails, naming the first
// file that does not, once `limit` has passed, or at once when one never can.
inline ::testing::AssertionResult files_settled(std::initializer_list<std::filesystem::path> paths,
                                                std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  namespace fs = std::filesystem;
  std::vector<fs::path> waiting;
  for (const fs::path& path : paths) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(path, ec))) {
      waiting.push_back(path);
      continue;
    }
    for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
      if (fs::is_regular_file(it->symlink_status(ec))) waiting.push_back(it->path());
    }
    if (ec) return ::testing::AssertionFailure() << path << ": " << ec.message();
  }
  const auto began = std::chrono::steady_clock::now();
  for (;;) {
    for (auto it = waiting.begin(); it != waiting.end();) {
      std::string never;
      const Result<bool> stands = stands_for_state_now(*it, never);
      if (!stands) return ::testing::AssertionFailure() << *it << ": " << stands.error().text();
      if (*stands) {
        it = waiting.erase(it);
        continue;
      }
      if (!never.empty()) return ::testing::AssertionFailure() << *it << " never stands for its state: " << never;
      ++it;
    }
    if (waiting.empty()) return ::testing::AssertionSuccess();
    if (std::chrono::steady_clock::now() - began >= limit) {
      return ::testing::AssertionFailure() << waiting.front() << " did not come to stand for its state within "
                                           << limit.count() << " ms: its change time is not yet settled against "
                                           << "the file clock";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace kq::platform::testing
