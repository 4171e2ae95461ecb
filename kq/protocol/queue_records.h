// The records of an access queue that the access messages carry: ticket, identifier, position,
// join request and status. Identifier words are non-zero, tested as each is read.
#pragma once

#include <cstdint>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

struct QueueTicket {
  std::uint64_t word_a = 0, word_b = 0, word_c = 0;
  friend bool operator==(const QueueTicket&, const QueueTicket&) = default;
};

struct QueueIdentifier {
  std::uint64_t word_a = 0, word_b = 0;
  friend bool operator==(const QueueIdentifier&, const QueueIdentifier&) = default;
};

struct QueuePosition {
  QueueTicket ticket;
  std::uint64_t position_word = 0;
  friend bool operator==(const QueuePosition&, const QueuePosition&) = default;
};

struct QueueJoinRequest {
  QueueTicket ticket;
  std::uint8_t request = 0;  // 0 to 3
  Bytes16 identity{};        // request 1 only, not all zero
  std::uint64_t request_word = 0;  // request 3 only, non-zero
  friend bool operator==(const QueueJoinRequest&, const QueueJoinRequest&) = default;
};

struct QueueStatus {
  QueueTicket ticket;
  std::uint64_t queue_word = 0;
  std::uint8_t phase = 0;  // 0 to 6
  std::uint64_t phase_one_word = 0;
  std::uint8_t phase_one_count = 0;
  std::uint64_t phase_two_word = 0;
  std::uint64_t phase_two_key = 0;
  std::uint64_t extra_word_a = 0;
  std::uint64_t extra_word_b = 0;
  std::uint32_t range_word = 100;
  friend bool operator==(const QueueStatus&, const QueueStatus&) = default;
};

// A u64 that must be non-zero, else "queue positive identifier".
Result<std::uint64_t> read_queue_identifier_word(WireCursor& cursor);

Result<QueueTicket> decode_queue_ticket(WireCursor& cursor);
void encode_queue_ticket(Bytes& out, const QueueTicket& ticket);
Result<QueueIdentifier> decode_queue_identifier(WireCursor& cursor);
void encode_queue_identifier(Bytes& out, const QueueIdentifier& identifier);
Result<QueuePosition> decode_queue_position(WireCursor& cursor);
void encode_queue_position(Bytes& out, const QueuePosition& position);
// "queue request kind", "queue join identity", "queue positive identifier".
Result<QueueJoinRequest> decode_queue_join_request(WireCursor& cursor);
void encode_queue_join_request(Bytes& out, const QueueJoinRequest& request);
// "queue phase", "queue status shape", "queue positive identifier".
Result<QueueStatus> decode_queue_status(WireCursor& cursor);
void encode_queue_status(Bytes& out, const QueueStatus& status);
Status check_queue_status_shape(const QueueStatus& status);

}  // namespace kq::protocol
