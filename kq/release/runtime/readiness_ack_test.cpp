/*
 * Pins down the readiness message byte for byte, then shows how strictly it is checked. One
 * hand-written message serves both tests: the encoder must produce it, and the checker must accept
 * it but refuse it after a change to one byte. The id and process identity beside it spell the
 * same values, so the three constants must change together.
 */
#include "kq/release/runtime/readiness_ack.h"

#include <gtest/gtest.h>

#include <vector>

namespace kq::release::runtime {
namespace {

const std::vector<std::uint8_t> kMessage = {
    'V',  'L',  'Q',  'A',  'C',  'K',  '0',  '1',                                     // magic
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d,  //
    0x0e, 0xff,                                                                        // attempt
    0x01,                                                                              // status
    0x04, 0x03, 0x02, 0x01,                                                            // pid
    0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11};                                   // created
const std::string kAttemptId = "000102030405060708090a0b0c0d0eff";
const platform::ProcessIdentity kChild{0x01020304u, 0x1112131415161718u};

TEST(ReadinessAck, IsThirtySevenLittleEndianBytesInFieldOrder) {
  ReadinessAck ack;
  for (std::size_t i = 0; i < ack.attempt.size(); ++i) ack.attempt[i] = static_cast<std::uint8_t>(i);
  // Replaces the 0x0f left by the loop, so the last byte has its high bit set and gives two
  // letters in the hex id.
  ack.attempt[15] = 0xff;
  ack.pid = kChild.pid;
  ack.created = kChild.created;
  const auto encoded = encode_readiness_ack(ack);
  EXPECT_EQ(std::vector<std::uint8_t>(encoded.begin(), encoded.end()), kMessage);
}

TEST(ReadinessAck, EveryByteCountsAndNothingShortIsAccepted) {
  EXPECT_TRUE(check_readiness_ack(kMessage, kAttemptId, kChild));
  // Bytes after the first 37 are never looked at.
  std::vector<std::uint8_t> longer = kMessage;
  longer.push_back(0x55);
  EXPECT_TRUE(check_readiness_ack(longer, kAttemptId, kChild));

  std::vector<std::vector<std::uint8_t>> refused;
  for (std::size_t at = 0; at < kMessage.size(); ++at) {
    refused.push_back(kMessage);
    // Flipping one bit guarantees a different value at each position: 'V' (0x56) becomes 'v'
    // (0x76), status 0x01 becomes 0x21.
    refused.back()[at] ^= 0x20;
  }
  // One byte short, 36 of 37, so the last byte of the creation time is missing.
  refused.emplace_back(kMessage.begin(), kMessage.end() - 1);
  refused.emplace_back();
  for (const auto& message : refused) {
    auto checked = check_readiness_ack(message, kAttemptId, kChild);
    ASSERT_FALSE(checked) << ::testing::PrintToString(message);
    EXPECT_EQ(checked.error().text(), "readiness IPC identity");
  }
  // The attempt bytes are compared through their lower-case text: other spellings of the id,
  // and ids of another length, never match.
  for (const std::string id :
       {"000102030405060708090A0B0C0D0EFF", "000102030405060708090a0b0c0d0e", ""}) {
    EXPECT_FALSE(check_readiness_ack(kMessage, id, kChild)) << id;
  }
  // The pid alone is not enough: the same pid with another creation time is a different process.
  EXPECT_FALSE(check_readiness_ack(kMessage, kAttemptId, {kChild.pid, kChild.created + 1}));
}

}  // namespace
}  // namespace kq::release::runtime
