/*
 * Reads, checks and writes the recovery inspection, whose mode decides which words and body
 * identities may be present. Decoding reads the whole record and then runs the scope check, while
 * encoding checks nothing, so a caller who builds a record by hand must run the check first. The
 * row order test stands apart and works on scopes alone.
 */
#include "kq/protocol/recovery_inspection.h"

#include "kq/base/decode.h"

namespace kq::protocol {
namespace {

// Absence counts as complete. The decoder already refuses a half-zero identity, so this matters
// for records built in memory.
bool body_complete(const std::optional<BodyIdentity>& body) {
  return !body || (body->unit != 0 && body->word != 0);
}

}  // namespace

Status check_inspection_scope_words(const UnitScope& scope) {
  for (std::uint64_t word : scope.words)
    if (word == 0) return decode_failure("recovery inspection scope");
  return ok();
}

Status check_recovery_inspection_scope(const RecoveryInspection& r) {
  KQ_TRY(check_inspection_scope_words(r.scope));
  if (r.words[0] == 0) return decode_failure("recovery inspection scope");
  if (!body_complete(r.after) || !body_complete(r.target)) return decode_failure("body identity");
  const bool projected = r.mode >= 3;
  // From here the array is indexed from 0, so these are inspection words 4 and 5.
  const std::uint64_t word_c = r.words[3];
  const std::uint64_t word_d = r.words[4];
  // Words 2 and 3 are non-zero exactly in modes 3 and 4, and words 4 and 5 are both zero or both
  // set.
  bool valid = (r.words[1] != 0) == projected && (r.words[2] != 0) == projected &&
               (word_c == 0) == (word_d == 0);
  if (r.mode == 1 || r.mode == 3) {
    // A resume point needs words 4 and 5, but they may be set without one. Mode 1 with after set
    // and both words zero fails.
    valid = valid && (!r.after || word_d != 0);
  } else {
    valid = valid && !r.after && word_c == 0 && word_d == 0;
  }
  valid = valid && r.target.has_value() == (r.mode == 2 || r.mode == 4);
  if (!valid) return decode_failure("recovery inspection mode scope");
  return ok();
}

bool find_row_order_break(std::span<const UnitScope> row_scopes) {
  // Starting at 1 keeps empty and single-row input in order. Equal neighbours count as a break: 5,
  // 5 is one, 5, 9 is not.
  for (std::size_t i = 1; i < row_scopes.size(); ++i)
    if (row_scopes[i - 1].words[2] >= row_scopes[i].words[2]) return true;
  return false;
}

Result<std::optional<BodyIdentity>> decode_optional_body_identity(WireCursor& cursor) {
  BodyIdentity body;
  body.unit = KQ_TRY(read_wire_u64(cursor));
  body.word = KQ_TRY(read_wire_u64(cursor));
  // Both words are read before either is judged, so a lone zero is told apart from none.
  if (body.unit == 0 && body.word == 0) return std::optional<BodyIdentity>{};
  if (body.unit == 0 || body.word == 0) return decode_failure("body identity");
  return std::optional<BodyIdentity>{body};
}

void encode_optional_body_identity(Bytes& out, const std::optional<BodyIdentity>& body) {
  encode_body_identity(out, body.value_or(BodyIdentity{}));
}

Result<RecoveryInspection> decode_recovery_inspection(WireCursor& cursor, std::uint16_t version) {
  if (KQ_TRY(read_wire_u16(cursor)) != version) return decode_failure("recovery inspection codec");
  RecoveryInspection r;
  r.mode = KQ_TRY(read_wire_u8(cursor));
  // Refused before the scope is read, so a bad mode is reported even if the rest is cut short.
  if (r.mode >= 5) return decode_failure("recovery inspection mode");
  r.scope = KQ_TRY(read_unit_scope(cursor));
  for (std::uint64_t& word : r.words) word = KQ_TRY(read_wire_u64(cursor));
  r.after = KQ_TRY(decode_optional_body_identity(cursor));
  r.target = KQ_TRY(decode_optional_body_identity(cursor));
  KQ_TRY(check_recovery_inspection_scope(r));
  return r;
}

void encode_recovery_inspection(Bytes& out, const RecoveryInspection& r, std::uint16_t version) {
  write_wire_u16(out, version);
  out.push_back(r.mode);
  write_unit_scope(out, r.scope);
  for (std::uint64_t word : r.words) write_wire_u64(out, word);
  encode_optional_body_identity(out, r.after);
  encode_optional_body_identity(out, r.target);
}

}  // namespace kq::protocol
