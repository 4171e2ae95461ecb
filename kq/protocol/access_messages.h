// The access family: the enrolment of a client with the login service (a release identity, an
// access code, a code verifier and a loopback or secure web redirect) and the access records
// that refer to an access queue. One RealmMessage variant over seven tags: 43, 44, 45, 46, 47,
// 50 and 55; the tag follows from the body.
//
// The access code and the verifier are secrets: they are held as SecretText, whose stream form
// shows only a length, and no error text ever quotes them.
#pragma once

#include <cstdint>
#include <variant>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/queue_records.h"
#include "kq/protocol/secret_text.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

struct EnrollmentHead {
  std::uint64_t world = 0;  // non-zero
  Identity realm_namespace{};
  Identity content_identity{};
  // The profile is always 5 on the wire and not stored.
  friend bool operator==(const EnrollmentHead&, const EnrollmentHead&) = default;
};

struct AccessEnrollment {
  SecretText code;      // 64 lower-case hexadecimal characters
  SecretText verifier;  // 43 to 128 unreserved characters
  std::string redirect;
  friend bool operator==(const AccessEnrollment&, const AccessEnrollment&) = default;
};

struct EnrollBrowser {  // tag 50
  EnrollmentHead head;
  AccessEnrollment enrollment;
  friend bool operator==(const EnrollBrowser&, const EnrollBrowser&) = default;
};
struct EnrollLoopback {  // tag 43
  EnrollmentHead head;
  AccessEnrollment enrollment;
  friend bool operator==(const EnrollLoopback&, const EnrollLoopback&) = default;
};
struct AccessWithQueue {  // tag 44
  EnrollmentHead head;
  std::uint64_t identifier_1 = 0, identifier_2 = 0;
  Identity identity{};
  QueueIdentifier queue;
  friend bool operator==(const AccessWithQueue&, const AccessWithQueue&) = default;
};
struct QueueJoin {  // tag 55, direction 0
  QueueJoinRequest request;
  friend bool operator==(const QueueJoin&, const QueueJoin&) = default;
};
struct QueueStatusReport {  // tag 55, direction 1
  QueueStatus status;
  friend bool operator==(const QueueStatusReport&, const QueueStatusReport&) = default;
};
struct AttachQueued {  // tag 45, attach kind 0
  QueuePosition position;
  Bytes16 linked_access_id{};
  std::uint64_t identifier = 0;
  std::uint8_t journal_presence = 0;  // 0 to 2
  friend bool operator==(const AttachQueued&, const AttachQueued&) = default;
};
struct AttachEnrolled {  // tag 45, attach kind 1
  Bytes16 linked_access_id{};
  std::uint64_t identifier_1 = 0, identifier_2 = 0;
  bool enrollment = false;
  Identity identity{};
  std::uint64_t identifier_3 = 0;
  friend bool operator==(const AttachEnrolled&, const AttachEnrolled&) = default;
};
struct AccessWithTicket {  // tag 46
  QueueTicket ticket;
  Bytes16 linked_access_id{};
  std::uint64_t identifier_1 = 0, identifier_2 = 0, identifier_3 = 0;
  Identity identity_1{}, identity_2{};
  friend bool operator==(const AccessWithTicket&, const AccessWithTicket&) = default;
};
struct AccessLinked {  // tag 47
  Bytes16 linked_access_id{};
  std::uint64_t identifier_1 = 0, identifier_2 = 0;
  Identity identity{};
  std::uint64_t identifier_3 = 0;
  friend bool operator==(const AccessLinked&, const AccessLinked&) = default;
};

struct AccessMessage {
  using Body = std::variant<EnrollBrowser, EnrollLoopback, AccessWithQueue, QueueJoin,
                            QueueStatusReport, AttachQueued, AttachEnrolled, AccessWithTicket,
                            AccessLinked>;
  Bytes16 access_id{};  // not all zero
  Body body;

  std::uint8_t tag() const;
  friend bool operator==(const AccessMessage&, const AccessMessage&) = default;
};

// Checks the form of an enrolment's code, verifier and redirect: "access code grammar",
// "access verifier grammar", "browser redirect grammar" or "access redirect grammar".
Result<AccessEnrollment> check_access_enrollment(std::string_view code, std::string_view verifier,
                                                 std::string_view redirect, bool browser);

Result<AccessMessage> decode_access(std::uint8_t tag, WireCursor& cursor);
// Appends the tag, the schema, the identifier and the body. A code that is not 64 bytes of
// UTF-8 ("validated ASCII code") or a text too long for its length field ("access text bound")
// is refused rather than written.
Status encode_access(Bytes& out, const AccessMessage& message);

}  // namespace kq::protocol
