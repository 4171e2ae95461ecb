#include "kq/content/chain/file_pin.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/platform/temp_dir.h"

namespace kq::content {
namespace {

using platform::testing::TempDir;

std::string digest_of(std::string_view text) { return hex_lower(sha256_digest(as_bytes(text))); }

void write_text(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string outcome(const Result<Bytes>& result) {
  return result ? "bytes " + std::string(as_text(*result)) : result.error().text();
}

TEST(ReservePinnedAsset, ChecksBoundsContainmentLengthAndDigest) {
  TempDir scratch;
  const auto root = scratch / "pack";
  write_text(root / "a/model.bin", "model");
  write_text(root / "empty.bin", "");
  write_text(scratch / "beside.bin", "beside");
  write_text(scratch / "pack-sibling/model.bin", "model");
  std::filesystem::create_symlink(scratch / "beside.bin", root / "link-out.bin");
  std::filesystem::create_symlink("a/model.bin", root / "link-in.bin");
  const std::string good = digest_of("model");
  std::string upper = good;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  struct Case {
    const char* name;
    FilePin pin;
    std::string expected;
  };
  const Case cases[] = {
      {"good", {"a/model.bin", good, 5}, "bytes model"},
      {"link inside the pack", {"link-in.bin", good, 5}, "bytes model"},
      {"empty file", {"empty.bin", digest_of(""), 0}, "bytes "},
      {"length over 64 MiB, file missing", {"missing", good, 67108865}, "asset reservation"},
      {"length of 64 MiB passes the bound", {"missing", good, 67108864},
       "No such file or directory (os error 2)"},
      {"63-character digest", {"a/model.bin", good.substr(1), 5}, "asset reservation"},
      {"65-character digest", {"a/model.bin", good + "0", 5}, "asset reservation"},
      {"64 characters that are not hexadecimal", {"a/model.bin", std::string(64, 'z'), 5}, "asset hash"},
      {"digest in upper case", {"a/model.bin", upper, 5}, "asset hash"},
      {"missing file", {"a/none.bin", good, 5}, "No such file or directory (os error 2)"},
      {"dot-dot to a file beside the pack", {"../beside.bin", digest_of("beside"), 6},
       "asset path escapes pack"},
      {"dot-dot to nothing", {"../nothing.bin", good, 5}, "No such file or directory (os error 2)"},
      {"absolute path elsewhere", {(scratch / "beside.bin").string(), digest_of("beside"), 6},
       "asset path escapes pack"},
      {"sibling whose name begins with the root's", {"../pack-sibling/model.bin", good, 5},
       "asset path escapes pack"},
      {"link out of the pack", {"link-out.bin", digest_of("beside"), 6}, "asset path escapes pack"},
      {"one byte longer", {"a/model.bin", good, 4}, "asset length"},
      {"other contents", {"a/model.bin", digest_of("modem"), 5}, "asset hash"},
      // The system would open the path only as far as its first NUL.
      {"NUL after the name of a pinned file", {std::string("a/model.bin\0x", 13), good, 5}, "asset path"},
      {"NUL before a climb out of the pack",
       {std::string("a/model.bin\0/../../beside.bin", 30), digest_of("beside"), 6}, "asset path"},
      {"NUL in a missing path", {std::string("none\0", 5), good, 5}, "asset path"},
      {"NUL with a length over the bound", {std::string("a/model.bin\0", 12), good, 67108865},
       "asset reservation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(reserve_pinned_asset(root, c.pin)), c.expected);
    // The hash-only form agrees on every failure.
    const auto verified = verify_pinned_asset(root, c.pin);
    EXPECT_EQ(verified ? "verified" : verified.error().text(),
              c.expected.starts_with("bytes") ? "verified" : c.expected);
  }
}

// A FIFO reports a length of 0 while it holds more: the same as a file that grew after its
// length was tested. Reading one byte past the pinned length makes it fail its hash instead of
// passing as the empty file it claimed to be.
TEST(ReservePinnedAsset, FileThatHoldsMoreThanItsTestedLengthFailsItsHash) {
  TempDir scratch;
  const auto fifo = scratch / "grown.bin";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "x", 1), 1);
  EXPECT_EQ(outcome(reserve_pinned_asset(scratch.path(), {"grown.bin", digest_of(""), 0})), "asset hash");
  ASSERT_EQ(::write(writer, "x", 1), 1);
  const auto verified = verify_pinned_asset(scratch.path(), {"grown.bin", digest_of(""), 0});
  EXPECT_EQ(verified ? "verified" : verified.error().text(), "asset hash");
  ::close(writer);
}

TEST(ReservePinnedAsset, LargeFileIsHashedInPieces) {
  TempDir scratch;
  std::string big(3 * 1048576 + 7, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
  write_text(scratch / "big.bin", big);
  const FilePin pin{"big.bin", digest_of(big), big.size()};
  EXPECT_TRUE(verify_pinned_asset(scratch.path(), pin));
  const auto bytes = reserve_pinned_asset(scratch.path(), pin);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(as_text(*bytes), big);
}

TEST(FilePin, ReadsBothFormsAndWritesTheObjectForm) {
  struct Case {
    const char* text;
    const char* expected;  // the written form, or the error
  };
  const std::string d(64, 'a');
  const Case cases[] = {
      {R"({"path":"a","sha256":"x","bytes":0})", R"({"path":"a","sha256":"x","bytes":0})"},
      {R"({"bytes":5,"sha256":"","path":"b\/c\u0001"})", R"({"path":"b/c\u0001","sha256":"","bytes":5})"},
      {R"(["a","x",18446744073709551615])", R"({"path":"a","sha256":"x","bytes":18446744073709551615})"},
      {R"({"path":"a","sha256":"x","bytes":0,"note":1})",
       "unknown field `note`, expected one of `path`, `sha256`, `bytes` at line 1 column 41"},
      {R"({"path":"a","path":"a","sha256":"x","bytes":0})", "duplicate field `path` at line 1 column 18"},
      {R"({"path":"a","sha256":"x"})", "missing field `bytes` at line 1 column 25"},
      {R"(["a","x"])", "invalid length 2, expected struct FilePin with 3 elements at line 1 column 9"},
      {R"(["a","x",1,2])", "trailing characters at line 1 column 12"},
      {R"({"path":"a","sha256":"x","bytes":1.0})",
       "invalid type: floating point `1.0`, expected u64 at line 1 column 36"},
      {R"({"path":"a","sha256":"x","bytes":-1})",
       "invalid value: integer `-1`, expected u64 at line 1 column 35"},
      {R"("a")", "invalid type: string \"a\", expected struct FilePin at line 1 column 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto pin = json::read<FilePin>(c.text);
    if (!pin) {
      EXPECT_EQ(pin.error().text(), c.expected);
      continue;
    }
    std::string written;
    write_file_pin(written, *pin);
    EXPECT_EQ(written, c.expected);
    // The generic-value path accepts the same forms.
    const auto value = json::parse_value(c.text);
    ASSERT_TRUE(value);
    const auto again = file_pin_from_value(*value);
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(*again, *pin);
  }
}

TEST(FilePin, OptionalListAndMapForms) {
  json::Reader absent(" null");
  std::optional<FilePin> optional = FilePin{};
  ASSERT_TRUE(read_optional_file_pin(absent, optional));
  EXPECT_FALSE(optional.has_value());

  json::Reader list(R"([["a","x",1],{"path":"b","sha256":"y","bytes":2}])");
  std::vector<FilePin> pins;
  ASSERT_TRUE(read_file_pin_list(list, pins));
  ASSERT_EQ(pins.size(), 2u);
  EXPECT_EQ(pins[1].path, "b");

  const auto map = read_file_pin_map(*json::parse_value(R"({"z":["a","x",1],"b":["b","y",2]})"));
  ASSERT_TRUE(map);
  EXPECT_EQ(map->begin()->first, "b");
  EXPECT_FALSE(read_file_pin_map(*json::parse_value("[]")));
  EXPECT_FALSE(optional_file_pin_from_value(*json::parse_value(R"({"path":"a"})")));
  EXPECT_FALSE(optional_file_pin_from_value(json::Value())->has_value());
  EXPECT_EQ(file_pin_to_value({"p", "s", 3}), *json::parse_value(R"({"bytes":3,"sha256":"s","path":"p"})"));
}

}  // namespace
}  // namespace kq::content
