/*
 * Checks the one-shot and the incremental hasher against known digests and against each other,
 * then the restart after finish, the copy and the hexadecimal form. Digests are compared as text
 * where a known value is given, and as raw bytes where two results only have to agree.
 */
#include "kq/base/sha256.h"

#include <string>

#include <gtest/gtest.h>

#include "kq/base/hex.h"

namespace kq {
namespace {

// Published SHA-256 values for strings of 'a' around the 64-byte block boundary, and the empty
// string (checked against `printf 'a%.0s' {1..N} | sha256sum`).
TEST(Sha256, KnownValuesAroundTheBlockBoundary) {
  struct Case {
    std::size_t length;
    const char* hex;
  };
  // Padding adds at least one byte and an eight-byte length: 55 + 1 + 8 = 64 still fits one block,
  // while 56 needs a second.
  const Case cases[] = {
      {0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {1, "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb"},
      {55, "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {56, "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {63, "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
      {64, "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {65, "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
  };
  for (const Case& c : cases) {
    const std::string input(c.length, 'a');
    EXPECT_EQ(hex_lower(sha256_digest(as_bytes(input))), c.hex) << c.length;

    // The incremental hasher agrees, whatever the piece sizes.
    Sha256 hasher;
    // Seven does not divide 64, so a piece can straddle the block boundary: at length 65 the last
    // one holds bytes 63 and 64. At length 0 update is never called.
    for (std::size_t i = 0; i < input.size(); i += 7) {
      hasher.update(as_bytes(std::string_view(input).substr(i, 7)));
    }
    EXPECT_EQ(hex_lower(hasher.finish()), c.hex) << c.length;
  }
}

TEST(Sha256, HasherStartsOverAfterFinish) {
  Sha256 hasher;
  hasher.update(as_bytes("abc"));
  const Digest first = hasher.finish();
  hasher.update(as_bytes("abc"));
  // Equal only if finish cleared the state; otherwise the second digest would cover more than
  // "abc".
  EXPECT_EQ(hasher.finish(), first);
  EXPECT_EQ(hex_lower(first), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256, ACopyGoesOnFromTheSameState) {
  Sha256 hasher;
  hasher.update(as_bytes("ab"));
  // Copied after "ab", so the two different endings below must not disturb each other.
  Sha256 copy(hasher);
  hasher.update(as_bytes("c"));
  copy.update(as_bytes("d"));
  EXPECT_EQ(hasher.finish(), sha256_digest(as_bytes("abc")));
  EXPECT_EQ(copy.finish(), sha256_digest(as_bytes("abd")));
}

TEST(Hex, LowerCaseTwoDigitsPerByte) {
  // 171 is 10 * 16 + 11, hence "ab"; 0 and 15 show that leading zeros are kept.
  const std::uint8_t bytes[] = {0, 171, 15};
  EXPECT_EQ(hex_lower(bytes), "00ab0f");
  EXPECT_EQ(hex_lower({}), "");
  std::string text = "id-";
  append_hex_lower(bytes, text);
  EXPECT_EQ(text, "id-00ab0f");
  const Digest d = sha256_digest({});
  const std::string h = hex_lower(d);
  EXPECT_EQ(h.size(), 64u);
  EXPECT_EQ(h.find_first_not_of("0123456789abcdef"), std::string::npos);
}

}  // namespace
}  // namespace kq
