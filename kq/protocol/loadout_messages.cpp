/*
 * Reads, checks and writes the loadout command, its terminal and the loadout view. Each of the
 * three has one check that both directions use: decoders run it after the last field, and encoders
 * run it before the first byte. A refused value therefore leaves the output as it was. The
 * terminal check includes the command check, as a terminal contains a command.
 */
#include "kq/protocol/loadout_messages.h"

#include <string>
#include <string_view>

#include "kq/base/decode.h"

namespace kq::protocol {
namespace {

// The kind sets the range of the value: kind 0 carries none, kind 1 fits in a byte, and kind 2 may
// use the full u16. For example, 256 is refused under kind 1 and accepted under kind 2.
bool entry_valid(const LoadoutEntry& e) {
  switch (e.kind) {
    case 0: return e.value == 0;
    case 1: return e.value <= 255;
    case 2: return true;
    default: return false;
  }
}

bool entry_empty(const LoadoutEntry& e) { return e.kind == 0 && e.value == 0; }

// Entries are not checked here because what is legal depends on where they stand: a mode 0 command
// is stricter than a view.
Result<LoadoutEntry> decode_entry(WireCursor& cursor) {
  LoadoutEntry e;
  e.kind = KQ_TRY(read_wire_u8(cursor));
  e.value = KQ_TRY(read_wire_u16(cursor));
  return e;
}

void encode_entry(Bytes& out, const LoadoutEntry& e) {
  out.push_back(e.kind);
  write_wire_u16(out, e.value);
}

// The encoder's refusal keeps the check's text behind its own.
Status refused(std::string_view what, const Status& check) {
  // A bad slot in a command gives "validated loadout original: loadout operands", which tells an
  // encoder refusal from a decoder one.
  return decode_failure(std::string(what) + ": " + check.error().text());
}

// Writes without checking, so both encoders that call it must have run their check first. The
// field order has to match decode_loadout_original.
void append_original(Bytes& out, const LoadoutOriginal& o) {
  encode_command_kind(out, o.life, kLoadoutCommandKind);
  encode_command_principal(out, o.principal);
  out.push_back(o.mode);
  out.push_back(o.slot);
  write_wire_u64(out, o.word_a);
  encode_entry(out, o.entry);
  write_wire_u64(out, o.word_b);
  write_wire_u64(out, o.word_c);
}

}  // namespace

Status check_loadout_original(const LoadoutOriginal& o) {
  // A zero in any principal word is refused before the operands are looked at, so this error wins
  // when both are bad.
  for (std::uint64_t word : o.principal.words)
    if (word == 0) return decode_failure("loadout principal");
  bool valid = o.slot >= 1 && o.slot <= 4;
  // Mode 0 takes an entry of kind 0 or 1 with value 0 and leaves word_a free. Mode 1 wants word_a
  // zero and an empty entry. Mode 2 wants word_a and word_c zero and accepts any valid entry.
  // word_b is not restricted in any mode. Each case keeps the slot result by combining it with
  // valid.
  switch (o.mode) {
    case 0: valid = valid && o.entry.kind <= 1 && o.entry.value == 0; break;
    case 1: valid = valid && o.word_a == 0 && entry_empty(o.entry); break;
    case 2: valid = valid && o.word_a == 0 && o.word_c == 0 && entry_valid(o.entry); break;
    default: valid = false; break;
  }
  if (!valid) return decode_failure("loadout operands");
  return ok();
}

Status check_loadout_terminal(const LoadoutTerminal& t) {
  KQ_TRY(check_loadout_original(t.original));
  // The third word must be nonzero just for outcome 0; outcomes 1 to 10 may carry 0 there. The
  // second, fourth and fifth words have no rule.
  if (t.outcome > 10 || t.first_word == 0 || (t.outcome == 0 && t.third_word == 0))
    return decode_failure("loadout terminal");
  return ok();
}

Status check_loadout_view(const LoadoutView& v) {
  bool valid = v.slot >= 1 && v.slot <= 4;
  for (const LoadoutEntry& e : v.entries) valid = valid && entry_valid(e);
  // A head word of 0 marks a blank view: slot 1, empty entries and zero words. The loop starts at
  // index 1, so words[0] may still hold a value. Assigning valid afresh loses nothing, since the
  // condition already required it to be true.
  if (valid && v.head_word == 0) {
    valid = v.slot == 1;
    for (std::size_t i = 1; i < v.words.size(); ++i) valid = valid && v.words[i] == 0;
    for (const LoadoutEntry& e : v.entries) valid = valid && entry_empty(e);
  }
  if (!valid) return decode_failure("loadout view");
  return ok();
}

Result<LoadoutOriginal> decode_loadout_original(WireCursor& cursor) {
  LoadoutOriginal o;
  o.life = KQ_TRY(decode_command_kind(cursor, kLoadoutCommandKind, "loadout codec"));
  o.principal = KQ_TRY(decode_command_principal(cursor));
  o.mode = KQ_TRY(read_wire_u8(cursor));
  o.slot = KQ_TRY(read_wire_u8(cursor));
  o.word_a = KQ_TRY(read_wire_u64(cursor));
  o.entry = KQ_TRY(decode_entry(cursor));
  o.word_b = KQ_TRY(read_wire_u64(cursor));
  o.word_c = KQ_TRY(read_wire_u64(cursor));
  // The check runs after the whole command is read, so a frame that ends early reports the failed
  // read and not bad operands.
  KQ_TRY(check_loadout_original(o));
  return o;
}

Result<LoadoutTerminal> decode_loadout_terminal(WireCursor& cursor) {
  LoadoutTerminal t;
  t.original = KQ_TRY(decode_loadout_original(cursor));
  t.outcome = KQ_TRY(read_wire_u8(cursor));
  t.first_word = KQ_TRY(read_wire_u64(cursor));
  t.second_word = KQ_TRY(read_wire_u64(cursor));
  t.third_word = KQ_TRY(read_wire_u64(cursor));
  t.fourth_word = KQ_TRY(read_wire_u64(cursor));
  t.fifth_word = KQ_TRY(read_wire_u64(cursor));
  // This checks the original a second time. The repeat comes from sharing the check with the
  // encoder, where the original has not been through a decoder.
  KQ_TRY(check_loadout_terminal(t));
  return t;
}

Result<LoadoutView> decode_loadout_view(WireCursor& cursor) {
  LoadoutView v;
  v.head_word = KQ_TRY(read_wire_u64(cursor));
  v.slot = KQ_TRY(read_wire_u8(cursor));
  // Both loops bind references so that the values land in the view. The array sizes fix how many
  // are read, as the wire carries no count.
  for (std::uint64_t& word : v.words) word = KQ_TRY(read_wire_u64(cursor));
  for (LoadoutEntry& e : v.entries) e = KQ_TRY(decode_entry(cursor));
  KQ_TRY(check_loadout_view(v));
  return v;
}

Status encode_loadout_original(Bytes& out, const LoadoutOriginal& o) {
  if (auto checked = check_loadout_original(o); !checked)
    return refused("validated loadout original", checked);
  append_original(out, o);
  return ok();
}

Status encode_loadout_terminal(Bytes& out, const LoadoutTerminal& t) {
  if (auto checked = check_loadout_terminal(t); !checked)
    return refused("validated loadout terminal", checked);
  // The terminal check above has already covered the original, so it is appended directly and not
  // through encode_loadout_original.
  append_original(out, t.original);
  out.push_back(t.outcome);
  write_wire_u64(out, t.first_word);
  write_wire_u64(out, t.second_word);
  write_wire_u64(out, t.third_word);
  write_wire_u64(out, t.fourth_word);
  write_wire_u64(out, t.fifth_word);
  return ok();
}

Status encode_loadout_view(Bytes& out, const LoadoutView& v) {
  // The check must stay ahead of the first write, or a refusal would leave part of a view in the
  // output.
  if (auto checked = check_loadout_view(v); !checked) return refused("validated loadout view", checked);
  write_wire_u64(out, v.head_word);
  out.push_back(v.slot);
  for (std::uint64_t word : v.words) write_wire_u64(out, word);
  for (const LoadoutEntry& e : v.entries) encode_entry(out, e);
  return ok();
}

}  // namespace kq::protocol
