/*
 * Checks the tag dispatch and encode_frame across the whole set of messages rather than the
 * details of one body. It probes all 256 tag values on the decoding side, then encodes each
 * version-8 message in its default state. The remaining tests fix the refusal of a legacy message,
 * the wording of a refusal and the exact bytes of one frame.
 */
#include "kq/protocol/household_frame.h"

#include <cstddef>
#include <set>

#include <gtest/gtest.h>

#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

TEST(HouseholdFrame, TagsWithoutAMessageAreRefused) {
  std::set<int> message_tags;
  // That leaves 54 message tags: 20 to 74 is 55 values, less tag 40.
  for (int tag = 20; tag <= 74; ++tag)
    if (tag != 40) message_tags.insert(tag);
  for (int tag = 0; tag < 256; ++tag) {
    // The nine bytes fit tag 49 exactly, while tag 48 leaves some of them unread. For the other
    // message tags the body may well be refused, so the test only demands a different phrase.
    const Bytes frame = concat(frame_head(8, static_cast<std::uint8_t>(tag)), {1, 0, 0, 0, 0, 0, 0, 0, 0});
    const std::string phrase = phrase_of(frame);
    if (message_tags.count(tag) == 0)
      EXPECT_EQ(phrase, "household tag") << tag;
    else if (tag == 48)
      EXPECT_EQ(phrase, "trailing frame bytes");
    else if (tag == 49)
      EXPECT_EQ(phrase, "accepted");
    else
      EXPECT_NE(phrase, "household tag") << tag;
  }
}

// ASSERT_GE returns from this helper alone, so one short frame does not end the loop over the
// remaining messages.
void expect_encoded_or_refused_under_its_tag(std::size_t index, const RealmMessage& message) {
  const auto frame = encode_frame(message);
  if (frame) {
    ASSERT_GE(frame->size(), 7u);
    EXPECT_EQ(Bytes(frame->begin(), frame->begin() + 6), concat(to_bytes("VLV4"), {8, 0}));
    EXPECT_NE(phrase_of(frame_head(8, (*frame)[6])), "household tag") << index;
  } else {
    // A refused message must still report a tag that the decoder knows.
    EXPECT_NE(phrase_of(frame_head(8, frame.error().tag)), "household tag") << index;
  }
}

// Every version-8 message, as built by default, either encodes behind the version-8 head under
// a message tag or is refused under a message tag.
TEST(HouseholdFrame, EveryMessageEncodesOrIsRefusedUnderItsTag) {
  // The range stops before the legacy alternatives, which encode_frame refuses under tag 0.
  const auto messages = default_messages<0, kFirstLegacyVariant - kFirstVariant>();
  for (std::size_t i = 0; i < messages.size(); ++i) expect_encoded_or_refused_under_its_tag(i, messages[i]());
}

TEST(HouseholdFrame, EncodeFrameRefusesLegacyMessages) {
  const auto refused = encode_frame(RealmMessage{RealmGate{30, 0, 0}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().refusal.text(), "not a version-8 message");
  const auto validated = encode_validated_frame(RealmMessage{RealmGate{30, 0, 0}});
  ASSERT_FALSE(validated.has_value());
}

TEST(HouseholdFrame, RefusalTextNamesTheTag) {
  // A default TableFactsStatus is refused by its body encoder, after `tagged` has fixed the tag at
  // 70.
  const auto refused = encode_frame(RealmMessage{TableFactsStatus{}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().tag, 70);
  EXPECT_EQ(refused.error().text(), "tag 70: table inspection scope");
}

TEST(HouseholdFrame, CompatibilityFrameHead) {
  const auto frame = encode_frame(RealmMessage{CompatibilityMessage::reply(3)});
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(*frame, concat(frame_head(8, 49), {3, 0, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace kq::protocol
