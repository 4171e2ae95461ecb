/*
 * Runs check_package_path over a table of paths, each paired with the error text it must give, or
 * nullptr when it must pass. Several cases stand on either side of a limit, such as 128 and 129
 * bytes in one component. The loop compares the text as well as the refusal, so a path refused for
 * the wrong reason fails too.
 */
#include "kq/release/package/package_path.h"

#include <string>

#include <gtest/gtest.h>

namespace kq::release::package {
namespace {

// n components of `width` bytes each, joined by "/".
std::string components(std::size_t n, std::size_t width) {
  std::string path;
  for (std::size_t i = 0; i < n; ++i) {
    if (i != 0) path += '/';
    path += std::string(width, 'a');
  }
  return path;
}

TEST(CheckPackagePath, Grammar) {
  const char* kBound = "package path bound";
  const char* kGrammar = "package path grammar";
  // 32 components that make exactly 512 bytes: 31 of 15 bytes with their separators, one of 16.
  const std::string exact = components(31, 15) + "/" + std::string(16, 'b');
  ASSERT_EQ(exact.size(), 512u);
  struct Case {
    std::string path;
    const char* expected;  // nullptr: accepted
  };
  // The path with a zero byte is built with its length, 26, because the literal alone would end at
  // "body.bin".
  const Case cases[] = {
      {"content/manifest.json", nullptr},
      {"Data_1.bin-x", nullptr},
      {"a..b", nullptr},
      {exact, nullptr},
      {exact + "c", kBound},                      // 513 bytes
      {components(33, 1), kBound},                 // 33 components
      {components(32, 1), nullptr},
      {"", kBound},
      {std::string(128, 'x'), nullptr},
      {std::string(129, 'x'), kGrammar},
      {"a/b/", kGrammar},
      {"/a", kGrammar},
      {"a//b", kGrammar},
      {"a/./b", kGrammar},
      {"a/../b", kGrammar},
      {std::string("body.bin\0/../../etc/passwd", 26), kGrammar},
      {"..", kGrammar},
      {".config", kGrammar},
      {"name.", kGrammar},
      {"a\\b", kGrammar},
      {"a b", kGrammar},
      {"c:x", kGrammar},
      {"caf\xC3\xA9", kGrammar},
      {"NUL.json", kGrammar},
      {"Aux", kGrammar},
      {"com7.dll", kGrammar},
      {"dir/con.txt", kGrammar},
      {"COM1.json", kGrammar},
      {"lpt9", kGrammar},
      {"LPT0.x.y", kGrammar},
      {"com.json", nullptr},
      {"lpt", nullptr},
      {"lpt10", nullptr},
      {"com10", nullptr},
      {"nullify", nullptr},
      {"console", nullptr},
      {"a.con", nullptr},
  };
  for (const Case& c : cases) {
    const Status s = check_package_path(c.path);
    if (c.expected == nullptr) {
      EXPECT_TRUE(s) << c.path << ": " << s.error().text();
    } else {
      // Ends the test when a bad path passes, because the next line reads an error that a success
      // does not hold.
      ASSERT_FALSE(s) << c.path;
      EXPECT_EQ(s.error().text(), c.expected) << c.path;
    }
  }
}

}  // namespace
}  // namespace kq::release::package
