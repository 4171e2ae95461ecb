#include "tools/update-helper/helper_work.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "kq/platform/file_ops.h"
#include "kq/platform/temp_dir.h"

namespace kq::update_helper {
namespace {

namespace fs = std::filesystem;
using platform::testing::read_test_file;
using platform::testing::write_test_file;

constexpr std::string_view kArtifact = "ab";

// A download cache file is made only as a new file of the held state/cache: whatever stands at
// its name, or in place of the directory, is neither followed nor replaced, and nothing is
// written outside the root.
TEST(WriteCacheFile, CreatesOnlyANewFileInTheCacheDirectory) {
  platform::testing::TempDir tmp;
  // Larger than one piece of the copy, so that the pieces are joined in order.
  std::string package(150 * 1024, 'p');
  package[70000] = 'q';
  write_test_file(tmp / "package", package);
  const fs::path outside = tmp / "outside";

  struct Case {
    const char* name;
    std::function<void(const fs::path& root)> lay_out;
    const char* error;  // nullptr: the copy is made
  };
  const Case cases[] = {
      {"new file", [](const fs::path&) {}, nullptr},
      {"link at its name",
       [&](const fs::path& root) { fs::create_symlink(outside / "target", root / "state/cache/ab.part"); },
       "File exists (os error 17)"},
      {"file at its name",
       [](const fs::path& root) { write_test_file(root / "state/cache/ab.part", "earlier"); },
       "File exists (os error 17)"},
      {"cache directory a link",
       [&](const fs::path& root) {
         fs::remove(root / "state/cache");
         fs::create_symlink(outside, root / "state/cache");
       },
       "trust publication: publication alias"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = tmp / "root";
    fs::remove_all(root);
    fs::remove_all(outside);
    fs::create_directories(root / "state/cache");
    fs::create_directories(outside);
    write_test_file(outside / "target", "kept");
    c.lay_out(root);
    const std::string before = read_test_file(root / "state/cache/ab.part").value_or("");

    auto source = platform::open_file(tmp / "package", {});
    ASSERT_TRUE(source) << source.error().text();
    const std::uint64_t length = package.size() - 10;
    auto written = write_cache_file(root, kArtifact, source->get(), length);
    if (c.error == nullptr) {
      ASSERT_TRUE(written) << written.error().text();
      const std::string expected = package.substr(0, length);
      EXPECT_EQ(*written, sha256_digest(as_bytes(expected)));
      EXPECT_TRUE(read_test_file(root / "state/cache/ab.part") == expected);
    } else {
      EXPECT_EQ(written ? "made" : written.error().text(), c.error);
      EXPECT_EQ(read_test_file(root / "state/cache/ab.part").value_or(""), before);
    }
    EXPECT_EQ(read_test_file(outside / "target").value_or(""), "kept");
    EXPECT_FALSE(fs::exists(outside / "ab.part"));
  }
}

}  // namespace
}  // namespace kq::update_helper
