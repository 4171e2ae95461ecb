#include "kq/content/chain/opened_file.h"

#include <gtest/gtest.h>

#include "kq/content/chain/same_second_walk_test_support.h"
#include "kq/platform/file_time_grain.h"
#include "kq/platform/temp_dir.h"

namespace kq::content {
namespace {

using platform::testing::TempDir;

// With the times of a file system that stamps whole seconds, a file rewritten within the second
// of its check looks unchanged: neither a digest the walk read nor bytes read ahead stand for it.
TEST(OpenedFile, OnACoarseClockAWalkSeesChangesWithinOneSecond) {
  const platform::testing::FileTimeGrain whole_seconds(1'000'000'000);
  TempDir dir;
  testing::expect_walks_see_same_second_changes(dir.path());
}

TEST(OpenedFile, OnACoarseClockBytesReadAheadStandOnlyForTheFilesState) {
  const platform::testing::FileTimeGrain whole_seconds(1'000'000'000);
  TempDir dir;
  testing::expect_read_ahead_sees_same_second_changes(dir.path());
}

}  // namespace
}  // namespace kq::content
