#include "kq/content/chain/file_pin.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "kq/base/error_text.h"
#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/content/chain/pin_walk.h"
#include "kq/platform/held_root.h"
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
      // The bounds come before the path test; texts holding a NUL are tabled with package paths.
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

namespace fs = std::filesystem;

// The rule a reservation must equal, written out with the standard library: canonicalise the
// joined path, then the root, compare components, then test the length and the digest of the
// file the canonical path names.
std::string by_the_rule(const fs::path& root, const FilePin& pin) {
  if (pin.bytes > kPinnedAssetBound || pin.sha256.size() != 64) return "asset reservation";
  if (pin.path.find('\0') != std::string::npos) return "asset path";
  std::error_code ec;
  const fs::path candidate = fs::canonical(root / pin.path, ec);
  if (ec) return io_error_text(ec.value());
  const fs::path canonical_root = fs::canonical(root, ec);
  if (ec) return io_error_text(ec.value());
  if (!platform::lies_within(candidate, canonical_root)) return "asset path escapes pack";
  const int fd = ::open(candidate.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return io_error_text(errno);
  struct stat st {};
  ::fstat(fd, &st);
  if (static_cast<std::uint64_t>(st.st_size) != pin.bytes) {
    ::close(fd);
    return "asset length";
  }
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return io_error_text(error);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (digest_of(bytes) != pin.sha256) return "asset hash";
  return "bytes " + bytes;
}

// A pin of what `text` names below `root` by the rule (its length and digest, where it has them),
// so that a reservation gets as far as the rule lets it.
FilePin pin_at(const fs::path& root, const std::string& text) {
  FilePin pin{text, digest_of("x"), 1};
  std::error_code ec;
  const fs::path target = fs::canonical(root / text, ec);
  if (ec) return pin;
  const int fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return pin;
  struct stat st {};
  ::fstat(fd, &st);
  pin.bytes = static_cast<std::uint64_t>(st.st_size);
  std::string bytes(pin.bytes, '\0');
  if (S_ISREG(st.st_mode) && ::read(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())) {
    pin.sha256 = digest_of(bytes);
  }
  ::close(fd);
  return pin;
}

// base/pack is the pack; base/outside and base/pack2 (a sibling whose name begins with the
// pack's) lie outside it.
class PinLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::canonical(dir_.path());
    const fs::path pack = base_ / "pack";
    write_text(pack / "file", "in");
    write_text(pack / "sub/inner", "inner");
    fs::create_directories(pack / "sub/deeper");
    write_text(base_ / "outside/file", "out");
    write_text(base_ / "pack2/file", "sibling");
    const auto link = [&](const char* name, const fs::path& target) { fs::create_symlink(target, pack / name); };
    link("link-inside", "file");
    link("link-chain", "link-inside");
    link("link-sub", "sub");
    link("link-deeper", "sub/deeper");
    link("link-abs-in", pack / "sub/inner");
    link("link-out", "../outside/file");
    link("link-out-dir", "../outside");
    link("link-out-back", "../pack/file");
    link("link-out-back-dir", "../outside/../pack/sub");
    link("link-sibling", "../pack2/file");
    link("link-abs-out", base_ / "outside/file");
    link("link-root", pack);
    link("link-up", "..");
    link("dangling", "missing");
    link("dangling-abs", base_ / "outside/missing");
    link("loop-a", "loop-b");
    link("loop-b", "loop-a");
    fs::create_symlink(pack, base_ / "pack-link");
  }

  TempDir dir_;
  fs::path base_;
};

// Resolved from the held pack directory, a pin has exactly the verdict and the first error of
// canonicalising and comparing: in a walk and outside one, with the kernel's resolution and
// without, for roots named through links, and for roots that cannot be resolved.
TEST_F(PinLinks, ReservationEqualsCanonicalisingThenComparing) {
  const std::string b = base_.string();
  const std::string texts[] = {
      // No link on the way.
      "file", "sub/inner", "./sub//inner", "sub/../file", "", "sub", "missing", "file/x", "file/",
      // ".." out of the pack to an existing and a missing file, back in, and to the sibling.
      "../outside/file", "../outside/missing", "../pack/file", "../pack2/file", "sub/../../pack/sub/inner",
      // Links inside, an absolute one among them.
      "link-inside", "link-chain", "link-sub/inner", "link-abs-in", "link-deeper/../inner", "link-root/file",
      // Links out, out and back in, to the sibling.
      "link-out", "link-out-dir/file", "link-abs-out", "link-sibling", "link-out-back", "link-out-back-dir/inner",
      "link-out-dir/../pack/file", "link-up/pack/file", "link-up/pack2/file",
      // Dangling links and loops.
      "dangling", "dangling/x", "dangling-abs", "loop-a",
      // Absolute paths replace the root.
      b + "/pack/sub/inner", b + "/pack-link/file", b + "/outside/file", b + "/outside/missing",
      // Too long for the system.
      std::string(256, 'n'), std::string(300, 'n'), std::string(2100, '.') + "/" + std::string(2100, '.')};
  const fs::path roots[] = {base_ / "pack", base_ / "pack-link", base_ / "pack/sub/..", base_ / "pack/link-sub/..",
                            base_ / "missing", base_ / "pack/file/x", base_ / "pack/dangling"};
  for (const bool without_openat2 : {false, true}) {
    platform::testing::resolve_without_openat2(without_openat2);
    for (const bool in_walk : {false, true}) {
      std::optional<PinWalk::Scope> walk;
      if (in_walk) walk.emplace();
      for (const fs::path& root : roots) {
        for (const std::string& text : texts) {
          const FilePin pin = pin_at(root, text);
          EXPECT_EQ(outcome(reserve_pinned_asset(root, pin)), by_the_rule(root, pin))
              << root << " + " << text << (in_walk ? " in a walk" : "") << (without_openat2 ? " without openat2" : "");
        }
      }
      if (walk) {
        EXPECT_TRUE(walk->finish(Status(ok())));
      }
    }
  }
  platform::testing::resolve_without_openat2(false);
}

// An era's pack directory, held in a walk and resolved below a directory held already, is the
// canonical directory, or fails as canonicalising it fails.
TEST_F(PinLinks, PackDirectoryEqualsItsCanonicalPath) {
  const std::string directories[] = {"pack",          "pack/sub",           "pack/link-sub", "pack/link-out-dir",
                                     "pack/link-up",  "pack/link-root/sub", "pack/dangling", "pack/missing",
                                     "pack/file",     "pack/file/x",        "pack/loop-a",   "pack/sub/../link-deeper/..",
                                     "pack/../outside", "pack//sub/",       "pack2"};
  const auto by_canonical = [](const fs::path& path) {
    std::error_code ec;
    const fs::path canonical = fs::canonical(path, ec);
    return ec ? io_error_text(ec.value()) : canonical.string();
  };
  const auto resolved = [](const fs::path& path) {
    const auto directory = resolve_pack_directory(path);
    return directory ? directory->string() : directory.error().text();
  };
  for (const bool in_walk : {false, true}) {
    std::optional<PinWalk::Scope> walk;
    if (in_walk) {
      walk.emplace();
      ASSERT_TRUE(resolve_pack_directory(base_ / "pack"));
    }
    for (const std::string& directory : directories) {
      EXPECT_EQ(resolved(base_ / directory), by_canonical(base_ / directory)) << directory;
      // Asked again, from what the walk holds.
      EXPECT_EQ(resolved(base_ / directory), by_canonical(base_ / directory)) << directory;
    }
    // A pin below a held directory named by its canonical path is resolved from it.
    EXPECT_EQ(outcome(reserve_pinned_asset(base_ / "pack/sub", {"inner", digest_of("inner"), 5})), "bytes inner");
    EXPECT_EQ(outcome(reserve_pinned_asset(base_ / "outside", {"file", digest_of("out"), 3})), "bytes out");
    if (walk) {
      EXPECT_TRUE(walk->finish(Status(ok())));
    }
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
