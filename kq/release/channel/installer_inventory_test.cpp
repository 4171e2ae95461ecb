/*
 * Checks read_installer_inventory against documents put together from text, comparing "ok" or the
 * error text. The helpers write the compact form with its keys in the expected order, because any
 * other spelling of the same data is refused; the cases that test this spell their documents out
 * by hand.
 */
#include "kq/release/channel/installer_inventory.h"

#include <gtest/gtest.h>

#include <string>

#include "kq/platform/temp_dir.h"

namespace kq::release {
namespace {

using platform::testing::text_of;

const std::string kDigest(64, 'a');

// `path` is inserted unescaped, so it must need no JSON escaping.
std::string entry(const std::string& path, std::uint64_t bytes = 3) {
  return "{\"path\":\"" + path + "\",\"bytes\":" + std::to_string(bytes) + ",\"sha256\":\"" +
         kDigest + "\"}";
}

std::string inventory(const std::string& files) {
  return "{\"schema\":\"velquor.v4.installer-inventory/1\",\"files\":[" + files + "]}";
}

std::string read_text(const std::string& document) {
  return text_of(read_installer_inventory(as_bytes(document)));
}

TEST(InstallerInventory, ReadsACanonicalDocument) {
  const auto r = read_installer_inventory(
      as_bytes(inventory(entry("seed/client.vqa") + "," + entry("seed/metadata/root.json", 7))));
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(r->files.size(), 2u);
  EXPECT_EQ(r->files[1].path, "seed/metadata/root.json");
  EXPECT_EQ(r->files[1].bytes, 7u);
}

TEST(InstallerInventory, DocumentRules) {
  const std::string one = entry("seed/client.vqa");
  std::string many;
  // Gives f0 to f2048, one entry above the limit, with a comma before each but the first.
  for (int i = 0; i < 2049; ++i) many += (i ? "," : "") + entry("seed/f" + std::to_string(i));
  std::string big = inventory(one);
  // Pads to 1048577 bytes, one above 1 MiB, so the size is refused before the spaces can count as
  // a wrong shape.
  big.insert(1, 1048577 - big.size(), ' ');
  struct Case {
    std::string document;
    std::string want;
  };
  // "03" is refused by the reader itself, at the digit after the zero, and so gives a position
  // instead of the shape text.
  const Case cases[] = {
      {"", "compiled installer inventory absent or excessive"},
      {big, "compiled installer inventory absent or excessive"},
      {inventory(one), "ok"},
      // Read fine, but not the compact serialisation of what was read.
      {"{\"schema\": \"velquor.v4.installer-inventory/1\", \"files\": [" + one + "]}",
       "compiled installer inventory shape"},
      {"{\"files\":[" + one + "],\"schema\":\"velquor.v4.installer-inventory/1\"}",
       "compiled installer inventory shape"},
      {"[\"velquor.v4.installer-inventory/1\",[" + one + "]]", "compiled installer inventory shape"},
      {"{\"schema\":\"velquor.v4.installer-inventory/1\",\"files\":[{\"path\":\"seed/a\","
       "\"bytes\":03,\"sha256\":\"" + kDigest + "\"}]}",
       "invalid number at line 1 column 81"},
      {"{\"schema\":\"velquor.v4.installer-inventory/2\",\"files\":[" + one + "]}",
       "compiled installer inventory shape"},
      {inventory(""), "compiled installer inventory shape"},
      {inventory(many), "compiled installer inventory shape"},
      {inventory(one) + "\n", "compiled installer inventory shape"},
  };
  // The message is cut to 200 characters because one document exceeds 1 MiB.
  for (const Case& c : cases) {
    EXPECT_EQ(read_text(c.document), c.want) << c.document.substr(0, 200);
  }
  // 2048 entries are still accepted.
  many = many.substr(0, many.rfind(",{"));
  // Cutting at the last ",{" dropped f2048 and its comma.
  EXPECT_EQ(read_text(inventory(many)), "ok");
}

}  // namespace
}  // namespace kq::release
