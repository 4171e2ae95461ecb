// The social message (tag 65): eight kinds of social traffic, from short records of words to
// party lists and member lines. Texts follow the realm text rules.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

inline constexpr std::uint8_t kSocialTag = 65;

struct SocialMember {
  Identity key{};  // not all zero
  std::string name;
  friend bool operator==(const SocialMember&, const SocialMember&) = default;
};

struct SocialPresence {  // kind 0
  std::uint64_t word_a = 0;
  std::uint64_t unit_word = 0;
  friend bool operator==(const SocialPresence&, const SocialPresence&) = default;
};
struct SocialPair {  // kind 1
  std::uint64_t word_a = 0;
  std::uint64_t word_b = 0;
  bool flag = false;
  friend bool operator==(const SocialPair&, const SocialPair&) = default;
};
struct SocialWord {  // kind 2
  std::uint64_t word_a = 0;
  friend bool operator==(const SocialWord&, const SocialWord&) = default;
};
struct SocialChannelText {  // kind 3
  std::uint64_t word_a = 0;
  std::uint8_t channel = 0;
  std::uint64_t unit_word = 0;
  std::string text;
  friend bool operator==(const SocialChannelText&, const SocialChannelText&) = default;
};
struct SocialPartyEntry {
  SocialMember member;
  bool flag = false;
  friend bool operator==(const SocialPartyEntry&, const SocialPartyEntry&) = default;
};
struct SocialParty {  // kind 16
  Identity key{};
  std::vector<SocialPartyEntry> members;  // at most 4
  friend bool operator==(const SocialParty&, const SocialParty&) = default;
};
struct SocialMemberNumber {  // kind 17
  std::uint64_t word_a = 0;
  std::uint64_t word_b = 0;
  bool flag = false;
  SocialMember member;
  std::uint8_t number = 1;
  friend bool operator==(const SocialMemberNumber&, const SocialMemberNumber&) = default;
};
struct SocialMemberLine {  // kind 18
  std::uint64_t word_a = 0;
  std::uint64_t word_b = 0;
  std::uint8_t channel = 0;
  std::uint64_t unit_word = 0;
  SocialMember member;
  std::string line;
  friend bool operator==(const SocialMemberLine&, const SocialMemberLine&) = default;
};
struct SocialRefusal {  // kind 19
  std::uint64_t word_a = 0;
  std::uint64_t word_b = 0;
  std::uint8_t reason = 1;  // 1 to 12
  friend bool operator==(const SocialRefusal&, const SocialRefusal&) = default;
};

struct SocialMessage {
  using Body = std::variant<SocialPresence, SocialPair, SocialWord, SocialChannelText,
                            SocialParty, SocialMemberNumber, SocialMemberLine, SocialRefusal>;
  Body body;
  friend bool operator==(const SocialMessage&, const SocialMessage&) = default;
};

// Reads the u16 length and that many bytes of UTF-8: "social text bound" for a length past
// `bound` or past the frame, "social text encoding" for bytes that are not UTF-8.
Result<std::string> read_social_text(WireCursor& cursor, std::size_t bound);

Result<SocialMessage> decode_social(WireCursor& cursor);
Status check_social_scope(const SocialMessage& message);  // "social message scope"
// Appends the tag byte and the body. The party list and the texts are refused with the
// decoder's phrase when they are longer than the decoder takes, so no count or length wraps.
Status encode_social(Bytes& out, const SocialMessage& message);

}  // namespace kq::protocol
