/*
 * Checks the hexadecimal conversions in both directions, then the small text rules for content
 * ids, repeated rows and pin maps, using values on each side of a rule.
 */
#include "kq/content/chain/content_digest.h"

#include <gtest/gtest.h>

#include "kq/content/chain/text_rules.h"

namespace kq::content {
namespace {

TEST(ContentDigest, HexTextAndIdentityTexts) {
  // 0x00 and 0x0f show that leading zeros are kept, two digits to a byte.
  const std::uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff};
  EXPECT_EQ(hex_text(bytes), "000fa0ff");
  EXPECT_EQ(lower_hex(bytes, bytes + 4), "000fa0ff");
  EXPECT_EQ(hex_text({}), "");

  const Digest digest = sha256_digest(as_bytes("abc"));
  const std::string lower = hex_text(digest);
  EXPECT_EQ(lower, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  std::string upper = lower;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(parse_identity_digest(upper), digest);
  EXPECT_NE(hex_text(digest), upper) << "an upper-case pin text never equals the digest's text";

  // One character short, one too many, then three of the right length with a bad first character;
  // a sign or space is not skipped.
  for (const std::string& bad : {lower.substr(1), lower + "0", "g" + lower.substr(1),
                                 " " + lower.substr(1), "+" + lower.substr(1)}) {
    SCOPED_TRACE(bad);
    const auto parsed = parse_identity_digest(bad);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().text(), "identity length");
  }
}

struct Row {
  std::string id;
  std::string label;
};

TEST(TextRules, ContentIdsRowsAndPinMaps) {
  // 48 characters is the longest id accepted; 49 and none are both refused.
  EXPECT_TRUE(is_content_id(std::string(48, 'a')));
  EXPECT_TRUE(is_content_id("Az09-.:_"));
  for (const std::string& bad : {std::string(49, 'a'), std::string(), std::string(" "), std::string("a/b"),
                                 std::string("caf\xc3\xa9")}) {
    EXPECT_FALSE(is_content_id(bad)) << bad;
  }

  const std::vector<Row> rows = {{"a", "Alpha"}, {"b", "Beta"}};
  // A new id with a used label counts as a repeat, and so does the reverse.
  EXPECT_TRUE(row_repeats_id_or_label<Row>({"c", "Beta"}, rows));
  EXPECT_TRUE(row_repeats_id_or_label<Row>({"a", "Gamma"}, rows));
  EXPECT_FALSE(row_repeats_id_or_label<Row>({"c", "Gamma"}, rows));
  EXPECT_FALSE(row_repeats_id_or_label<Row>(rows[0], {}));

  const FilePinMap first = {{"m", {"m.bin", "s", 1}}, {"n", {"n.bin", "t", 2}}};
  FilePinMap moved = first;
  // Moving a file without changing its digest or length is not a change.
  for (auto& [name, pin] : moved) pin.path = "elsewhere/" + pin.path;
  EXPECT_FALSE(map_changes_entries(first, moved));
  FilePinMap resized = first;
  resized["n"].bytes = 3;
  EXPECT_TRUE(map_changes_entries(first, resized));
  // Dropping entries is a change, while adding one is not, so an empty first map has nothing to
  // lose.
  EXPECT_TRUE(map_changes_entries(first, {}));
  FilePinMap added = first;
  added["o"] = {"o.bin", "u", 3};
  EXPECT_FALSE(map_changes_entries(first, added));
  EXPECT_FALSE(map_changes_entries({}, first));
}

}  // namespace
}  // namespace kq::content
