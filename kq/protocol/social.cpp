/*
 * Turns social messages into bytes and back. decode_social reads the schema and kind, decode_body
 * fills the struct for that kind, and a scope check then judges the fields against each other.
 * encode_social goes the other way through a visitor that writes the kind byte and the fields. The
 * kind numbers and field order stand once in decode_body and once in Writer, so a change to one
 * needs the same change in the other.
 */
#include "kq/protocol/social.h"

#include <algorithm>
#include <string_view>

#include "kq/base/decode.h"
#include "kq/protocol/units.h"
#include "kq/base/utf8.h"
#include "kq/protocol/list_elements.h"
#include "kq/protocol/realm_text.h"

namespace kq::protocol {
namespace {

constexpr std::uint8_t kSocialSchema = 1;
// These bounds count bytes, not characters, because they are compared with the length on the wire.
constexpr std::size_t kNameBound = 128;
constexpr std::size_t kTextBound = 640;
constexpr std::size_t kPartyBound = 4;

bool is_zero(const Identity& key) {
  return std::all_of(key.begin(), key.end(), [](std::uint8_t b) { return b == 0; });
}

// Refusing bytes above 1 gives each flag value a single encoding, so a decoded message can be
// written back byte for byte.
Result<bool> read_flag(WireCursor& cursor) {
  const std::uint8_t byte = KQ_TRY(read_wire_u8(cursor));
  if (byte > 1) return decode_failure("social flag");
  return byte == 1;
}

Result<std::uint8_t> read_channel(WireCursor& cursor) {
  const std::uint8_t byte = KQ_TRY(read_wire_u8(cursor));
  if (byte > 1) return decode_failure("social channel");
  return byte;
}

Result<Identity> read_key(WireCursor& cursor) {
  const Identity key = KQ_TRY(read_wire_identity(cursor));
  if (is_zero(key)) return decode_failure("social key");
  return key;
}

// The length and encoding are tested while the name is read, and the name rules after that. A name
// of 129 bytes therefore fails as a text bound, before check_social_name sees it.
Result<SocialMember> decode_social_member(WireCursor& cursor) {
  SocialMember member;
  member.key = KQ_TRY(read_key(cursor));
  member.name = KQ_TRY(read_social_text(cursor, kNameBound));
  KQ_TRY(check_social_name(member.name));
  return member;
}

// Channel 0 must carry unit 0, and channel 1 must carry a player unit. The test treats any
// non-zero channel like 1, so it relies on read_channel for the range.
bool channel_unit_fits(std::uint8_t channel, std::uint64_t unit) {
  return channel == 0 ? unit == 0 : is_player_unit(unit);
}

// Visitor with one rule per message kind, covering what single field reads cannot judge. Every
// alternative of the body variant needs an overload here, or std::visit does not compile.
struct Scope {
  bool operator()(const SocialPresence& m) const {
    return m.word_a != 0 && is_player_unit(m.unit_word);
  }
  bool operator()(const SocialPair& m) const { return m.word_a != 0 && m.word_b != 0; }
  bool operator()(const SocialWord& m) const { return m.word_a != 0; }
  bool operator()(const SocialChannelText& m) const {
    return m.word_a != 0 && channel_unit_fits(m.channel, m.unit_word);
  }
  // A party is either empty or has at least two members with distinct keys, one of them the
  // party's own key. With key 2, members 1 and 2 pass, while members 1 and 3 fail the last test.
  bool operator()(const SocialParty& m) const {
    if (m.members.empty()) return true;
    if (m.members.size() == 1) return false;
    // Starting j after i compares each pair once, which is six comparisons for a party of four.
    for (std::size_t i = 0; i < m.members.size(); ++i)
      for (std::size_t j = i + 1; j < m.members.size(); ++j)
        if (m.members[i].member.key == m.members[j].member.key) return false;
    return std::any_of(m.members.begin(), m.members.end(),
                       [&](const SocialPartyEntry& e) { return e.member.key == m.key; });
  }
  bool operator()(const SocialMemberNumber& m) const {
    // A non-zero word_a is accepted only with the flag set; with the flag set, zero is accepted
    // too.
    return m.word_b != 0 && m.number >= 1 && m.number <= 60 && (m.flag || m.word_a == 0);
  }
  bool operator()(const SocialMemberLine& m) const {
    return channel_unit_fits(m.channel, m.unit_word);
  }
  // The reason range is tested in decode_body, under its own phrase, so nothing is left to judge
  // here.
  bool operator()(const SocialRefusal&) const { return true; }
};

Result<SocialMessage::Body> decode_body(std::uint8_t kind, WireCursor& cursor) {
  switch (kind) {
    case 0: {
      SocialPresence m;
      m.word_a = KQ_TRY(read_wire_u64(cursor));
      m.unit_word = KQ_TRY(read_wire_u64(cursor));
      return m;
    }
    case 1: {
      SocialPair m;
      m.word_a = KQ_TRY(read_wire_u64(cursor));
      m.word_b = KQ_TRY(read_wire_u64(cursor));
      m.flag = KQ_TRY(read_flag(cursor));
      return m;
    }
    case 2:
      return SocialWord{KQ_TRY(read_wire_u64(cursor))};
    case 3: {
      SocialChannelText m;
      m.word_a = KQ_TRY(read_wire_u64(cursor));
      m.channel = KQ_TRY(read_channel(cursor));
      m.unit_word = KQ_TRY(read_wire_u64(cursor));
      m.text = KQ_TRY(read_social_text(cursor, kTextBound));
      KQ_TRY(check_social_text(m.text));
      return m;
    }
    case 16: {
      SocialParty m;
      m.key = KQ_TRY(read_key(cursor));
      const std::uint8_t count = KQ_TRY(read_wire_u8(cursor));
      // The count is judged before any member is read, so a count of 5 gets this phrase even when
      // the frame ends there.
      if (count > kPartyBound) return decode_failure("social party count");
      m.members = KQ_TRY(collect_list(cursor, count, [](WireCursor& c) -> Result<SocialPartyEntry> {
        SocialPartyEntry entry;
        entry.member = KQ_TRY(decode_social_member(c));
        entry.flag = KQ_TRY(read_flag(c));
        return entry;
      }));
      return m;
    }
    case 17: {
      SocialMemberNumber m;
      m.word_a = KQ_TRY(read_wire_u64(cursor));
      m.word_b = KQ_TRY(read_wire_u64(cursor));
      m.flag = KQ_TRY(read_flag(cursor));
      m.member = KQ_TRY(decode_social_member(cursor));
      m.number = KQ_TRY(read_wire_u8(cursor));
      return m;
    }
    case 18: {
      SocialMemberLine m;
      m.word_a = KQ_TRY(read_wire_u64(cursor));
      m.word_b = KQ_TRY(read_wire_u64(cursor));
      m.channel = KQ_TRY(read_channel(cursor));
      m.unit_word = KQ_TRY(read_wire_u64(cursor));
      m.member = KQ_TRY(decode_social_member(cursor));
      m.line = KQ_TRY(read_social_text(cursor, kTextBound));
      KQ_TRY(check_social_line(m.line));
      return m;
    }
    case 19: {
      SocialRefusal m;
      m.word_a = KQ_TRY(read_wire_u64(cursor));
      m.word_b = KQ_TRY(read_wire_u64(cursor));
      m.reason = KQ_TRY(read_wire_u8(cursor));
      if (m.reason < 1 || m.reason > 12) return decode_failure("social refusal reason");
      return m;
    }
    default:
      return decode_failure("social message kind");
  }
}

Status write_text(Bytes& out, std::string_view text, std::size_t bound) {
  // The bound must be tested before the cast to 16 bits. A text of 70000 bytes would otherwise be
  // declared as 4464 bytes and followed by all 70000.
  if (text.size() > bound) return decode_failure("social text bound");
  write_wire_u16(out, static_cast<std::uint16_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
  return ok();
}

Status write_member(Bytes& out, const SocialMember& member) {
  out.insert(out.end(), member.key.begin(), member.key.end());
  return write_text(out, member.name, kNameBound);
}

// Visitor that appends the kind byte and then the fields in the order decode_body reads them. It
// holds a reference to the output, so its const methods can still append.
struct Writer {
  Bytes& out;
  void u64(std::uint64_t v) const { write_wire_u64(out, v); }
  void byte(std::uint8_t v) const { out.push_back(v); }

  Status operator()(const SocialPresence& m) const {
    // The comma operator runs its operands from left to right, so the bytes land in the order
    // written here.
    byte(0), u64(m.word_a), u64(m.unit_word);
    return ok();
  }
  Status operator()(const SocialPair& m) const {
    byte(1), u64(m.word_a), u64(m.word_b), byte(m.flag);
    return ok();
  }
  Status operator()(const SocialWord& m) const {
    byte(2), u64(m.word_a);
    return ok();
  }
  Status operator()(const SocialChannelText& m) const {
    byte(3), u64(m.word_a), byte(m.channel), u64(m.unit_word);
    return write_text(out, m.text, kTextBound);
  }
  Status operator()(const SocialParty& m) const {
    byte(16);
    out.insert(out.end(), m.key.begin(), m.key.end());
    KQ_TRY(encode_count_u8(out, m.members.size(), kPartyBound, "social party count"));
    for (const SocialPartyEntry& entry : m.members) {
      KQ_TRY(write_member(out, entry.member));
      byte(entry.flag);
    }
    return ok();
  }
  Status operator()(const SocialMemberNumber& m) const {
    byte(17), u64(m.word_a), u64(m.word_b), byte(m.flag);
    KQ_TRY(write_member(out, m.member));
    byte(m.number);
    return ok();
  }
  Status operator()(const SocialMemberLine& m) const {
    byte(18), u64(m.word_a), u64(m.word_b), byte(m.channel), u64(m.unit_word);
    KQ_TRY(write_member(out, m.member));
    return write_text(out, m.line, kTextBound);
  }
  Status operator()(const SocialRefusal& m) const {
    byte(19), u64(m.word_a), u64(m.word_b), byte(m.reason);
    return ok();
  }
};

}  // namespace

// Needs a cursor position no greater than the frame size, since the space left is found by
// subtraction. A length of 0 gives an empty text.
Result<std::string> read_social_text(WireCursor& cursor, std::size_t bound) {
  const std::uint16_t length = KQ_TRY(read_wire_u16(cursor));
  if (length > bound || length > cursor.frame.size() - cursor.position)
    return decode_failure("social text bound");
  const std::string text(reinterpret_cast<const char*>(cursor.frame.data() + cursor.position),
                         length);
  if (!valid_utf8(text)) return decode_failure("social text encoding");
  // The cursor moves past the text only once it has proved valid, so an encoding failure leaves it
  // just after the length.
  cursor.position += length;
  return text;
}

Status check_social_scope(const SocialMessage& message) {
  if (!std::visit(Scope{}, message.body)) return decode_failure("social message scope");
  return ok();
}

// Starts at the schema byte: the tag that encode_social writes must already have been consumed.
// Bytes after the message are left for the caller to judge.
Result<SocialMessage> decode_social(WireCursor& cursor) {
  if (KQ_TRY(read_wire_u8(cursor)) != kSocialSchema) return decode_failure("social schema");
  const std::uint8_t kind = KQ_TRY(read_wire_u8(cursor));
  SocialMessage message{KQ_TRY(decode_body(kind, cursor))};
  KQ_TRY(check_social_scope(message));
  return message;
}

// The tag and schema are appended before the body is visited, so a refusal leaves them in out,
// along with any fields already written.
Status encode_social(Bytes& out, const SocialMessage& message) {
  out.push_back(kSocialTag);
  out.push_back(kSocialSchema);
  return std::visit(Writer{out}, message.body);
}

}  // namespace kq::protocol
