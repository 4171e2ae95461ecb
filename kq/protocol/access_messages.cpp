/*
 * Turns access records into wire bytes and back, refusing malformed input with fixed phrases.
 * decode_access checks the schema and the access identifier, then decode_body picks a layout from
 * the tag and, for tags 45 and 55, from a kind byte. encode_access takes the tag from the body's
 * variant alternative and lets BodyWriter append the fields. The two directions must list the same
 * fields in the same order, as nothing on the wire names them. Both enrolment tags end in
 * check_access_enrollment, which can also be called on values that came from elsewhere.
 */
#include "kq/protocol/access_messages.h"

#include <algorithm>
#include <string_view>

#include "kq/base/decode.h"
#include "kq/base/utf8.h"
#include "kq/protocol/web_address.h"

namespace kq::protocol {
namespace {

constexpr std::uint16_t kAccessSchema = 3;
constexpr std::uint16_t kAccessProfile = 5;
constexpr std::size_t kCodeBytes = 64;
constexpr std::string_view kLoopbackPrefix = "http://127.0.0.1:";
constexpr std::string_view kLoopbackSuffix = "/callback";

template <std::size_t N>
bool is_zero(const std::array<std::uint8_t, N>& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Zero is refused on reading only; the encoder writes whatever the message holds.
Result<std::uint64_t> read_positive_identifier(WireCursor& cursor) {
  const std::uint64_t word = KQ_TRY(read_wire_u64(cursor));
  if (word == 0) return decode_failure("access positive identifier");
  return word;
}

Result<Bytes16> read_access_id(WireCursor& cursor) {
  const Bytes16 id = KQ_TRY(read_wire_bytes16(cursor));
  if (is_zero(id)) return decode_failure("access identifier");
  return id;
}

// A text is a 16-bit byte count followed by that many bytes. The count is checked against the
// caller's range and against the bytes left in the frame before the run is read, so a count that
// points past the end also gives "access text bound".
Result<std::string> read_access_text(WireCursor& cursor, std::size_t least, std::size_t most) {
  const std::uint16_t length = KQ_TRY(read_wire_u16(cursor));
  if (length < least || length > most || length > cursor.frame.size() - cursor.position)
    return decode_failure("access text bound");
  const ByteView bytes = KQ_TRY(read_wire_run(cursor, length));
  std::string text(bytes.begin(), bytes.end());
  if (!valid_utf8(text)) return decode_failure("access text grammar");
  return text;
}

Result<EnrollmentHead> read_head(WireCursor& cursor) {
  EnrollmentHead head;
  head.world = KQ_TRY(read_positive_identifier(cursor));
  head.realm_namespace = KQ_TRY(read_wire_identity(cursor));
  head.content_identity = KQ_TRY(read_wire_identity(cursor));
  // The profile is compared and dropped; write_head puts the same constant back, so a decoded head
  // encodes to the bytes it came from.
  if (KQ_TRY(read_wire_u16(cursor)) != kAccessProfile) return decode_failure("access profile");
  return head;
}

void write_head(Bytes& out, const EnrollmentHead& head) {
  write_wire_u64(out, head.world);
  out.insert(out.end(), head.realm_namespace.begin(), head.realm_namespace.end());
  out.insert(out.end(), head.content_identity.begin(), head.content_identity.end());
  write_wire_u16(out, kAccessProfile);
}

// The order of the checks decides which phrase a bad frame gives. A code that is not UTF-8 fails
// before the texts are read, while one that is UTF-8 but not hexadecimal fails only in
// check_access_enrollment, after both texts have passed their bounds.
Result<AccessEnrollment> read_enrollment(WireCursor& cursor, bool browser) {
  const ByteView code_bytes = KQ_TRY(read_wire_run(cursor, kCodeBytes));
  const std::string code(code_bytes.begin(), code_bytes.end());
  if (!valid_utf8(code)) return decode_failure("access code grammar");
  const std::string verifier = KQ_TRY(read_access_text(cursor, 43, 128));
  // A loopback redirect is the 17-byte prefix, one to five port digits and the 9-byte suffix,
  // hence 27 to 31 bytes; port 8080 makes 30. A six-digit port makes 32 and is refused by length,
  // before its grammar is looked at.
  const std::string redirect =
      browser ? KQ_TRY(read_access_text(cursor, 11, 512)) : KQ_TRY(read_access_text(cursor, 27, 31));
  return check_access_enrollment(code, verifier, redirect, browser);
}

// The port of a loopback redirect: 1 to 65535, written without leading zeros.
bool port_text_matches(std::string_view port) {
  if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), is_digit))
    return false;
  // Refuses "08080" and also "0" itself.
  if (port.front() == '0') return false;
  std::uint32_t value = 0;
  // At most five digits get here, so the value stays within 99999 and cannot overflow; 65536 is
  // left for the range test.
  for (char c : port) value = value * 10 + static_cast<std::uint32_t>(c - '0');
  return value >= 1 && value <= 65535;
}

bool loopback_redirect_valid(std::string_view redirect) {
  // Prefix and suffix take 26 bytes together, so the size test keeps the subtraction below from
  // wrapping. At exactly 26 the port is empty and port_text_matches refuses it.
  if (!redirect.starts_with(kLoopbackPrefix) || redirect.size() < 26 ||
      !redirect.ends_with(kLoopbackSuffix))
    return false;
  const std::string_view port = redirect.substr(
      kLoopbackPrefix.size(), redirect.size() - kLoopbackPrefix.size() - kLoopbackSuffix.size());
  return port_text_matches(port);
}

Status write_text(Bytes& out, std::string_view text) {
  if (text.size() > 0xFFFF) return decode_failure("access text bound");
  write_wire_u16(out, static_cast<std::uint16_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
  return ok();
}

Status write_enrollment(Bytes& out, const AccessEnrollment& enrollment) {
  const std::string& code = enrollment.code.value;
  // The code goes out without a length, because read_enrollment takes exactly kCodeBytes; any
  // other size would shift the fields after it. Its hexadecimal form is not checked here but in
  // check_access_enrollment.
  if (code.size() != kCodeBytes || !valid_utf8(code)) return decode_failure("validated ASCII code");
  out.insert(out.end(), code.begin(), code.end());
  KQ_TRY(write_text(out, enrollment.verifier.value));
  return write_text(out, enrollment.redirect);
}

// Writes no length, so it fits only values whose size the reader knows beforehand, such as the
// 16-byte identifiers and the identities.
void write_bytes(Bytes& out, const auto& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// std::visit picks the overload by the body's type, so a new Body alternative needs its own
// overload here before encode_access compiles. Each overload must follow the field order of its
// case in decode_body.
struct BodyWriter {
  Bytes& out;
  Status operator()(const EnrollBrowser& m) const {
    write_head(out, m.head);
    return write_enrollment(out, m.enrollment);
  }
  Status operator()(const EnrollLoopback& m) const {
    write_head(out, m.head);
    return write_enrollment(out, m.enrollment);
  }
  Status operator()(const AccessWithQueue& m) const {
    write_head(out, m.head);
    write_wire_u64(out, m.identifier_1);
    write_wire_u64(out, m.identifier_2);
    write_bytes(out, m.identity);
    encode_queue_identifier(out, m.queue);
    return ok();
  }
  Status operator()(const QueueJoin& m) const {
    // Tag 55 covers two bodies, told apart by this leading byte: 0 for a join, 1 for a status
    // report. Tag 45 does the same with its attach kind.
    out.push_back(0);
    encode_queue_join_request(out, m.request);
    return ok();
  }
  Status operator()(const QueueStatusReport& m) const {
    out.push_back(1);
    encode_queue_status(out, m.status);
    return ok();
  }
  Status operator()(const AttachQueued& m) const {
    out.push_back(0);
    encode_queue_position(out, m.position);
    write_bytes(out, m.linked_access_id);
    write_wire_u64(out, m.identifier);
    out.push_back(m.journal_presence);
    return ok();
  }
  Status operator()(const AttachEnrolled& m) const {
    out.push_back(1);
    write_bytes(out, m.linked_access_id);
    write_wire_u64(out, m.identifier_1);
    write_wire_u64(out, m.identifier_2);
    out.push_back(m.enrollment ? 1 : 0);
    write_bytes(out, m.identity);
    write_wire_u64(out, m.identifier_3);
    return ok();
  }
  Status operator()(const AccessWithTicket& m) const {
    encode_queue_ticket(out, m.ticket);
    write_bytes(out, m.linked_access_id);
    write_wire_u64(out, m.identifier_1);
    write_wire_u64(out, m.identifier_2);
    write_wire_u64(out, m.identifier_3);
    write_bytes(out, m.identity_1);
    write_bytes(out, m.identity_2);
    return ok();
  }
  Status operator()(const AccessLinked& m) const {
    write_bytes(out, m.linked_access_id);
    write_wire_u64(out, m.identifier_1);
    write_wire_u64(out, m.identifier_2);
    write_bytes(out, m.identity);
    write_wire_u64(out, m.identifier_3);
    return ok();
  }
};

// Reads stop at the first field that fails, so the phrase names the earliest problem in wire
// order. On success the cursor rests after the last field; bytes beyond it are not looked at here.
Result<AccessMessage::Body> decode_body(std::uint8_t tag, WireCursor& cursor) {
  switch (tag) {
    case 43:
    case 50: {
      const EnrollmentHead head = KQ_TRY(read_head(cursor));
      // Both tags share one layout; the flag selects the redirect's length bounds and grammar.
      AccessEnrollment enrollment = KQ_TRY(read_enrollment(cursor, tag == 50));
      if (tag == 50) return EnrollBrowser{head, std::move(enrollment)};
      return EnrollLoopback{head, std::move(enrollment)};
    }
    case 44: {
      AccessWithQueue m;
      m.head = KQ_TRY(read_head(cursor));
      m.identifier_1 = KQ_TRY(read_positive_identifier(cursor));
      m.identifier_2 = KQ_TRY(read_positive_identifier(cursor));
      m.identity = KQ_TRY(read_wire_identity(cursor));
      m.queue = KQ_TRY(decode_queue_identifier(cursor));
      return m;
    }
    case 45: {
      const std::uint8_t kind = KQ_TRY(read_wire_u8(cursor));
      if (kind == 0) {
        AttachQueued m;
        m.position = KQ_TRY(decode_queue_position(cursor));
        m.linked_access_id = KQ_TRY(read_access_id(cursor));
        m.identifier = KQ_TRY(read_positive_identifier(cursor));
        m.journal_presence = KQ_TRY(read_wire_u8(cursor));
        if (m.journal_presence > 2) return decode_failure("access journal presence");
        return m;
      }
      if (kind != 1) return decode_failure("access attach kind");
      AttachEnrolled m;
      m.linked_access_id = KQ_TRY(read_access_id(cursor));
      m.identifier_1 = KQ_TRY(read_positive_identifier(cursor));
      m.identifier_2 = KQ_TRY(read_positive_identifier(cursor));
      const std::uint8_t enrollment = KQ_TRY(read_wire_u8(cursor));
      // Were 2 accepted as true, encoding the message again would write 1, and the frame would no
      // longer match the one received.
      if (enrollment > 1) return decode_failure("access enrollment");
      m.enrollment = enrollment == 1;
      m.identity = KQ_TRY(read_wire_identity(cursor));
      m.identifier_3 = KQ_TRY(read_positive_identifier(cursor));
      return m;
    }
    case 46: {
      AccessWithTicket m;
      m.ticket = KQ_TRY(decode_queue_ticket(cursor));
      m.linked_access_id = KQ_TRY(read_access_id(cursor));
      m.identifier_1 = KQ_TRY(read_positive_identifier(cursor));
      m.identifier_2 = KQ_TRY(read_positive_identifier(cursor));
      m.identifier_3 = KQ_TRY(read_positive_identifier(cursor));
      m.identity_1 = KQ_TRY(read_wire_identity(cursor));
      m.identity_2 = KQ_TRY(read_wire_identity(cursor));
      return m;
    }
    case 47: {
      AccessLinked m;
      m.linked_access_id = KQ_TRY(read_access_id(cursor));
      m.identifier_1 = KQ_TRY(read_positive_identifier(cursor));
      m.identifier_2 = KQ_TRY(read_positive_identifier(cursor));
      m.identity = KQ_TRY(read_wire_identity(cursor));
      m.identifier_3 = KQ_TRY(read_positive_identifier(cursor));
      return m;
    }
    case 55: {
      const std::uint8_t direction = KQ_TRY(read_wire_u8(cursor));
      if (direction == 0) return QueueJoin{KQ_TRY(decode_queue_join_request(cursor))};
      if (direction == 1) return QueueStatusReport{KQ_TRY(decode_queue_status(cursor))};
      return decode_failure("queue direction");
    }
    default:
      return decode_failure("access tag");
  }
}

}  // namespace

std::uint8_t AccessMessage::tag() const {
  // Indexed by the position of the alternative in Body, so the two lists must change together.
  // AttachEnrolled, for example, is alternative 6 and gives 45. A default-constructed message
  // holds EnrollBrowser and so has tag 50.
  constexpr std::uint8_t kTags[] = {50, 43, 44, 55, 55, 45, 45, 46, 47};
  return kTags[body.index()];
}

// Tests the code, then the verifier, then the redirect, and reports the first that fails. The
// verifier's length is tested here as well as in read_enrollment, since the arguments need not
// come from a frame. A browser redirect gets no length bound of its own here beyond what
// check_web_address applies.
Result<AccessEnrollment> check_access_enrollment(std::string_view code, std::string_view verifier,
                                                 std::string_view redirect, bool browser) {
  const bool code_valid = code.size() == kCodeBytes && std::all_of(code.begin(), code.end(), [](char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f');
  });
  if (!code_valid) return decode_failure("access code grammar");
  const bool verifier_valid =
      verifier.size() >= 43 && verifier.size() <= 128 &&
      std::all_of(verifier.begin(), verifier.end(), [](char c) {
        return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
               c == '.' || c == '_' || c == '~';
      });
  if (!verifier_valid) return decode_failure("access verifier grammar");
  if (browser && !check_web_address(redirect)) return decode_failure("browser redirect grammar");
  if (!browser && !loopback_redirect_valid(redirect)) return decode_failure("access redirect grammar");
  return AccessEnrollment{SecretText{std::string(code)}, SecretText{std::string(verifier)},
                          std::string(redirect)};
}

// The tag has already been read, so the cursor must stand at the schema. An unknown tag is noticed
// only after the schema and the identifier have passed.
Result<AccessMessage> decode_access(std::uint8_t tag, WireCursor& cursor) {
  if (KQ_TRY(read_wire_u16(cursor)) != kAccessSchema) return decode_failure("access schema");
  AccessMessage message;
  message.access_id = KQ_TRY(read_access_id(cursor));
  message.body = KQ_TRY(decode_body(tag, cursor));
  return message;
}

// Appends as it goes: when the body is refused, the tag, schema, identifier and any fields already
// written stay in `out`, and the caller has to discard them.
Status encode_access(Bytes& out, const AccessMessage& message) {
  out.push_back(message.tag());
  write_wire_u16(out, kAccessSchema);
  write_bytes(out, message.access_id);
  return std::visit(BodyWriter{out}, message.body);
}

}  // namespace kq::protocol
