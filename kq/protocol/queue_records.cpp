/*
 * Turns queue records into bytes and back, field by field in a fixed order that each encoder and
 * its decoder must share. The ticket codec is the common prefix of the position, join request and
 * status codecs. Decoders stop at the first failure, which KQ_TRY passes up to the caller.
 * Encoders test nothing and return nothing, so a record built by hand has to meet the decoder's
 * rules before it is written.
 */
#include "kq/protocol/queue_records.h"

#include <algorithm>

#include "kq/base/decode.h"

namespace kq::protocol {

Result<std::uint64_t> read_queue_identifier_word(WireCursor& cursor) {
  const std::uint64_t word = KQ_TRY(read_wire_u64(cursor));
  if (word == 0) return decode_failure("queue positive identifier");
  return word;
}

Result<QueueTicket> decode_queue_ticket(WireCursor& cursor) {
  QueueTicket ticket;
  ticket.word_a = KQ_TRY(read_queue_identifier_word(cursor));
  ticket.word_b = KQ_TRY(read_queue_identifier_word(cursor));
  ticket.word_c = KQ_TRY(read_queue_identifier_word(cursor));
  return ticket;
}

void encode_queue_ticket(Bytes& out, const QueueTicket& ticket) {
  write_wire_u64(out, ticket.word_a);
  write_wire_u64(out, ticket.word_b);
  write_wire_u64(out, ticket.word_c);
}

Result<QueueIdentifier> decode_queue_identifier(WireCursor& cursor) {
  QueueIdentifier identifier;
  identifier.word_a = KQ_TRY(read_queue_identifier_word(cursor));
  identifier.word_b = KQ_TRY(read_queue_identifier_word(cursor));
  return identifier;
}

void encode_queue_identifier(Bytes& out, const QueueIdentifier& identifier) {
  write_wire_u64(out, identifier.word_a);
  write_wire_u64(out, identifier.word_b);
}

Result<QueuePosition> decode_queue_position(WireCursor& cursor) {
  QueuePosition position;
  position.ticket = KQ_TRY(decode_queue_ticket(cursor));
  position.position_word = KQ_TRY(read_queue_identifier_word(cursor));
  return position;
}

void encode_queue_position(Bytes& out, const QueuePosition& position) {
  encode_queue_ticket(out, position.ticket);
  write_wire_u64(out, position.position_word);
}

// The request kind decides what follows the 24-byte ticket and the kind byte: 16 identity bytes
// for kind 1, one non-zero word for kind 3, nothing for 0 and 2. The whole record is thus 41, 33
// or 25 bytes long.
Result<QueueJoinRequest> decode_queue_join_request(WireCursor& cursor) {
  QueueJoinRequest request;
  request.ticket = KQ_TRY(decode_queue_ticket(cursor));
  request.request = KQ_TRY(read_wire_u8(cursor));
  if (request.request > 3) return decode_failure("queue request kind");
  if (request.request == 1) {
    request.identity = KQ_TRY(read_wire_bytes16(cursor));
    // One non-zero byte among the sixteen is enough to pass.
    if (std::all_of(request.identity.begin(), request.identity.end(),
                    [](std::uint8_t b) { return b == 0; }))
      return decode_failure("queue join identity");
  } else if (request.request == 3) {
    request.request_word = KQ_TRY(read_queue_identifier_word(cursor));
  }
  return request;
}

void encode_queue_join_request(Bytes& out, const QueueJoinRequest& request) {
  encode_queue_ticket(out, request.ticket);
  out.push_back(request.request);
  // Only the field that belongs to the kind is written; an identity set on a kind 0 request is
  // dropped and reads back as zeros.
  if (request.request == 1) out.insert(out.end(), request.identity.begin(), request.identity.end());
  if (request.request == 3) write_wire_u64(out, request.request_word);
}

Status check_queue_status_shape(const QueueStatus& s) {
  // Phase 1 needs its word and alone may have a count, up to 3; phase 2 needs both its word and
  // its key. Outside phase 2 the phase two word must be zero, while the key is left free. Phase 1
  // with word 9, count 3 and range 100 passes; phase 4 with count 1 fails. A phase above 6 is not
  // caught here, so the decoder tests that itself.
  const bool valid = s.phase_one_count <= 3 && (s.phase_one_count == 0 || s.phase == 1) &&
                     s.range_word >= 100 && s.range_word <= 30000 &&
                     (s.phase != 1 || s.phase_one_word != 0) &&
                     (s.phase != 2 || (s.phase_two_word != 0 && s.phase_two_key != 0)) &&
                     (s.phase == 2 || s.phase_two_word == 0);
  if (!valid) return decode_failure("queue status shape");
  return ok();
}

Result<QueueStatus> decode_queue_status(WireCursor& cursor) {
  QueueStatus s;
  s.ticket = KQ_TRY(decode_queue_ticket(cursor));
  s.queue_word = KQ_TRY(read_queue_identifier_word(cursor));
  s.phase = KQ_TRY(read_wire_u8(cursor));
  if (s.phase > 6) return decode_failure("queue phase");
  s.phase_one_word = KQ_TRY(read_wire_u64(cursor));
  s.phase_one_count = KQ_TRY(read_wire_u8(cursor));
  s.phase_two_word = KQ_TRY(read_wire_u64(cursor));
  s.phase_two_key = KQ_TRY(read_wire_u64(cursor));
  s.extra_word_a = KQ_TRY(read_wire_u64(cursor));
  s.extra_word_b = KQ_TRY(read_wire_u64(cursor));
  s.range_word = KQ_TRY(read_wire_u32(cursor));
  // The rules tie several fields together and include the range word, which is read last, so the
  // check has to wait until here.
  KQ_TRY(check_queue_status_shape(s));
  return s;
}

void encode_queue_status(Bytes& out, const QueueStatus& s) {
  encode_queue_ticket(out, s.ticket);
  write_wire_u64(out, s.queue_word);
  out.push_back(s.phase);
  write_wire_u64(out, s.phase_one_word);
  out.push_back(s.phase_one_count);
  write_wire_u64(out, s.phase_two_word);
  write_wire_u64(out, s.phase_two_key);
  write_wire_u64(out, s.extra_word_a);
  write_wire_u64(out, s.extra_word_b);
  write_wire_u32(out, s.range_word);
}

}  // namespace kq::protocol
