/*
 * Encodes, decodes and checks page commands of kinds 17 and 18, their terminals, and the page
 * write that joins a scope, a kind 17 command and its text. Decoding runs in layers: plain field
 * readers fill a struct, then a check function judges the fields together, and a terminal decodes
 * its original first because the outcome rule depends on it. The check functions are public, so a
 * struct built in memory can be judged by the same rules. The encoders do not call them, and a
 * caller that fills a struct itself must run the check first.
 */
#include "kq/protocol/page_messages.h"

#include <algorithm>
#include <initializer_list>

#include "kq/base/decode.h"
#include "kq/base/utf8.h"
#include "kq/protocol/realm_text.h"

namespace kq::protocol {
namespace {

// An all-zero identity stands for none: operation 1 requires it and operation 0 refuses it.
bool is_zero(const Identity& identity) {
  return std::all_of(identity.begin(), identity.end(), [](std::uint8_t b) { return b == 0; });
}

bool one_of(std::uint8_t value, std::initializer_list<std::uint8_t> values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Reads fields without judging them, so each decoder that calls this must run its operand check
// afterwards.
Result<PageOperands> decode_operands(WireCursor& cursor) {
  PageOperands o;
  o.operation = KQ_TRY(read_wire_u8(cursor));
  o.page = KQ_TRY(read_wire_u32(cursor));
  o.stamp = KQ_TRY(read_wire_u32(cursor));
  o.identity = KQ_TRY(read_wire_identity(cursor));
  o.text_bytes = KQ_TRY(read_wire_u16(cursor));
  return o;
}

void encode_operands(Bytes& out, const PageOperands& o) {
  out.push_back(o.operation);
  write_wire_u32(out, o.page);
  write_wire_u32(out, o.stamp);
  out.insert(out.end(), o.identity.begin(), o.identity.end());
  write_wire_u16(out, o.text_bytes);
}

Result<PageOutcome> decode_outcome(WireCursor& cursor) {
  PageOutcome t;
  t.outcome = KQ_TRY(read_wire_u8(cursor));
  t.reason = KQ_TRY(read_wire_u8(cursor));
  t.first_word = KQ_TRY(read_wire_u64(cursor));
  t.second_word = KQ_TRY(read_wire_u64(cursor));
  t.result_page = KQ_TRY(read_wire_u32(cursor));
  t.result_stamp = KQ_TRY(read_wire_u32(cursor));
  return t;
}

void encode_outcome(Bytes& out, const PageOutcome& t) {
  out.push_back(t.outcome);
  out.push_back(t.reason);
  write_wire_u64(out, t.first_word);
  write_wire_u64(out, t.second_word);
  write_wire_u32(out, t.result_page);
  write_wire_u32(out, t.result_stamp);
}

// The terminal rule of both commands; `failed_reasons` are the reasons outcome 3 may give.
bool outcome_valid(const PageOutcome& t, std::uint32_t original_page,
                   std::initializer_list<std::uint8_t> failed_reasons) {
  // This holds for every outcome, while the second word is not restricted at all.
  if (t.first_word == 0) return false;
  // Outcomes 1, 2 and 3 must leave both result fields 0; a single non-zero one is enough for
  // refusal.
  const bool results_zero = t.result_page == 0 && t.result_stamp == 0;
  switch (t.outcome) {
    case 0:
      // A command that named page 0 may get any non-zero page back, but one that named page 4 must
      // get 4: a result of 9 is refused.
      return t.reason == 0 && t.result_page != 0 && t.result_stamp != 0 &&
             (original_page == 0 || t.result_page == original_page);
    case 1:
      return (t.reason == 0 || t.reason == 7) && results_zero;
    case 2:
      return t.reason == 0 && results_zero;
    case 3:
      return one_of(t.reason, failed_reasons) && results_zero;
    default:
      return false;
  }
}

}  // namespace

Result<std::string> read_page_text(WireCursor& cursor) {
  const std::uint16_t length = KQ_TRY(read_wire_u16(cursor));
  // The length is bounded before the bytes are read, so an oversized length is reported as such
  // even when the input is also too short.
  if (length == 0 || length > kPageTextBound) return decode_failure("page text bound");
  const ByteView bytes = KQ_TRY(read_wire_run(cursor, length));
  std::string text(bytes.begin(), bytes.end());
  // The UTF-8 test comes first, and the || stops there on failure, so classify_page_text sees only
  // well-formed text.
  if (!valid_utf8(text) || classify_page_text(text) != PageTextVerdict::acceptable)
    return decode_failure("page text");
  return text;
}

Status write_page_text(Bytes& out, const std::string& text) {
  // The size is compared before it is narrowed to 16 bits; a text of 70000 bytes would otherwise
  // be given the length 4464.
  if (text.size() > kPageTextBound) return decode_failure("page text bound");
  write_wire_u16(out, static_cast<std::uint16_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
  return ok();
}

Result<DocumentTarget> decode_document_target(WireCursor& cursor) {
  DocumentTarget target;
  target.kind = KQ_TRY(read_wire_u8(cursor));
  target.value = KQ_TRY(read_wire_u64(cursor));
  // Kind 2 is accepted at this level, although a target page command refuses it later.
  const bool valid = ((target.kind == 0 || target.kind == 2) && target.value == 0) ||
                     (target.kind == 1 && target.value != 0);
  if (!valid) return decode_failure("document target");
  return target;
}

void encode_document_target(Bytes& out, const DocumentTarget& target) {
  out.push_back(target.kind);
  // Writing 0 for the other kinds keeps a leftover value in the struct from producing bytes that
  // the decoder refuses.
  write_wire_u64(out, target.kind == 1 ? target.value : 0);
}

Status check_page_operands(const PageOperands& o) {
  // Starting from false refuses any operation other than 0 and 1.
  bool valid = false;
  if (o.operation == 1)
    valid = o.page != 0 && o.stamp != 0 && is_zero(o.identity) && o.text_bytes == 0;
  else if (o.operation == 0)
    valid = !is_zero(o.identity) && o.text_bytes >= 1 && o.text_bytes <= kPageTextBound &&
            ((o.page == 0) == (o.stamp == 0));
  if (!valid) return decode_failure("page operands");
  return ok();
}

Result<PageOriginal> decode_page_original(WireCursor& cursor) {
  PageOriginal o;
  o.life = KQ_TRY(decode_command_kind(cursor, kPageCommandKind, "page original codec"));
  o.principal = KQ_TRY(decode_command_principal(cursor));
  o.operands = KQ_TRY(decode_operands(cursor));
  KQ_TRY(check_page_operands(o.operands));
  return o;
}

void encode_page_original(Bytes& out, const PageOriginal& o) {
  encode_command_kind(out, o.life, kPageCommandKind);
  encode_command_principal(out, o.principal);
  encode_operands(out, o.operands);
}

Status check_page_terminal(const PageTerminal& t) {
  // The page that the command named is passed along because outcome 0 has to agree with it. The
  // list holds the reasons open to outcome 3 only.
  if (!outcome_valid(t.outcome, t.original.operands.page, {2, 8, 9, 12, 29, 30, 31}))
    return decode_failure("page terminal");
  return ok();
}

Result<PageTerminal> decode_page_terminal(WireCursor& cursor) {
  PageTerminal t;
  // The original is fully checked here, so the terminal check below can rely on its page.
  t.original = KQ_TRY(decode_page_original(cursor));
  t.outcome = KQ_TRY(decode_outcome(cursor));
  KQ_TRY(check_page_terminal(t));
  return t;
}

void encode_page_terminal(Bytes& out, const PageTerminal& t) {
  encode_page_original(out, t.original);
  encode_outcome(out, t.outcome);
}

Status check_target_page_operands(const TargetPageOriginal& o) {
  KQ_TRY(check_page_operands(o.operands));
  // Kind 2 matches neither branch and is refused. Kind 1 tests its value again because the struct
  // may not have come from decode_document_target.
  const bool valid = (o.target.kind == 0 && o.target_word == 0) ||
                     (o.target.kind == 1 && o.target.value != 0 && o.target_word != 0);
  if (!valid) return decode_failure("target page operands");
  return ok();
}

Result<TargetPageOriginal> decode_target_page_original(WireCursor& cursor) {
  TargetPageOriginal o;
  o.life = KQ_TRY(
      decode_command_kind(cursor, kTargetPageCommandKind, "target page original codec"));
  o.principal = KQ_TRY(decode_command_principal(cursor));
  o.target = KQ_TRY(decode_document_target(cursor));
  o.target_word = KQ_TRY(read_wire_u64(cursor));
  o.operands = KQ_TRY(decode_operands(cursor));
  // Also covers the shared operand rules, so no separate check_page_operands call is needed.
  KQ_TRY(check_target_page_operands(o));
  return o;
}

void encode_target_page_original(Bytes& out, const TargetPageOriginal& o) {
  encode_command_kind(out, o.life, kTargetPageCommandKind);
  encode_command_principal(out, o.principal);
  encode_document_target(out, o.target);
  write_wire_u64(out, o.target_word);
  encode_operands(out, o.operands);
}

Status check_target_page_terminal(const TargetPageTerminal& t) {
  const bool untargeted = t.original.target.kind == 0;
  // Reasons 8, 9, 12, 29 and 30 are open to both forms. An untargeted command adds 2 and 31, a
  // targeted one adds only 32.
  const bool valid =
      untargeted ? outcome_valid(t.outcome, t.original.operands.page, {8, 9, 12, 29, 30, 2, 31})
                 : outcome_valid(t.outcome, t.original.operands.page, {8, 9, 12, 29, 30, 32});
  if (!valid) return decode_failure("target page terminal");
  return ok();
}

Result<TargetPageTerminal> decode_target_page_terminal(WireCursor& cursor) {
  TargetPageTerminal t;
  t.original = KQ_TRY(decode_target_page_original(cursor));
  t.outcome = KQ_TRY(decode_outcome(cursor));
  KQ_TRY(check_target_page_terminal(t));
  return t;
}

void encode_target_page_terminal(Bytes& out, const TargetPageTerminal& t) {
  encode_target_page_original(out, t.original);
  encode_outcome(out, t.outcome);
}

bool principal_fits_scope(const CommandPrincipal& principal, const UnitScope& scope) {
  const auto& p = principal.words;
  const auto& s = scope.words;
  // The positions differ for the second word: principal word 1 pairs with scope word 4, not 1.
  // Principal words from 3 on are not compared.
  return p[0] == s[0] && p[1] == s[4] && p[2] == s[2] && s[1] != 0 && s[3] != 0 && s[5] != 0 &&
         s[7] != 0;
}

Result<PageWrite> decode_page_write(WireCursor& cursor) {
  PageWrite write;
  write.scope = KQ_TRY(read_unit_scope(cursor));
  write.original = KQ_TRY(decode_page_original(cursor));
  write.text = KQ_TRY(read_page_text(cursor));
  const PageOperands& o = write.original.operands;
  // The text carries its own length prefix, so the byte count announced in the operands is a
  // second statement of the same size and must agree. These checks run after the text is read, so
  // an empty text fails earlier with "page text bound".
  if (o.operation != 0 || o.text_bytes != write.text.size() ||
      !principal_fits_scope(write.original.principal, write.scope))
    return decode_failure("page write scope");
  return write;
}

Status encode_page_write(Bytes& out, const PageWrite& write) {
  write_unit_scope(out, write.scope);
  encode_page_original(out, write.original);
  // The text goes last, so when it is refused the scope and the original are already in out.
  return write_page_text(out, write.text);
}

}  // namespace kq::protocol
