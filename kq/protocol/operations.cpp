/*
 * Converts operations, their terminal fields and equipment views between structs and wire bytes,
 * refusing out-of-range values while decoding. Terminal fields begin with a whole operation, so
 * their codec calls the operation codec and hands on the same kind, which selects the permitted
 * modes. Decoders read fields in the order the encoders append them, so the two sides must change
 * together. The encoders leave value ranges to the caller, apart from the number of equipment
 * items.
 */
#include "kq/protocol/operations.h"

#include <algorithm>

#include "kq/base/decode.h"
#include "kq/protocol/command_head.h"
#include "kq/protocol/list_elements.h"

namespace kq::protocol {
namespace {

constexpr std::size_t kItemBound = 16;

bool mode_allowed(std::uint8_t mode, std::uint16_t kind) {
  // Mode 1 goes with kind 1 alone and mode 2 with the other kind; mode 0 suits both.
  return kind == 1 ? mode <= 1 : mode == 0 || mode == 2;
}

}  // namespace

Result<Operation> decode_operation(WireCursor& cursor, std::uint16_t kind) {
  Operation o;
  o.life = KQ_TRY(decode_physical_life_envelope(cursor));
  if (KQ_TRY(read_wire_u16(cursor)) != kind) return decode_failure("operation codec");
  for (std::uint64_t& word : o.words) word = KQ_TRY(read_wire_u64(cursor));
  o.mode = KQ_TRY(read_wire_u8(cursor));
  // Index 5 is word 6. The check waits until the mode is read, so short input fails in a read
  // before any range is judged.
  if (o.words[5] == 0 || !mode_allowed(o.mode, kind)) return decode_failure("operation range");
  return o;
}

void encode_operation(Bytes& out, const Operation& o, std::uint16_t kind) {
  encode_command_kind(out, o.life, kind);
  for (std::uint64_t word : o.words) write_wire_u64(out, word);
  out.push_back(o.mode);
}

Result<TerminalFields> decode_terminal_fields(WireCursor& cursor, std::uint16_t kind) {
  TerminalFields t;
  t.operation = KQ_TRY(decode_operation(cursor, kind));
  t.status = KQ_TRY(read_wire_u8(cursor));
  t.value = KQ_TRY(read_wire_u64(cursor));
  for (std::uint64_t& word : t.results) word = KQ_TRY(read_wire_u64(cursor));
  t.result_mode = KQ_TRY(read_wire_u8(cursor));
  // For kind 6 a result mode of 1 passes here, although the operation's own mode may not be 1.
  if (t.status > 9 || t.value == 0 || t.result_mode > (kind == 1 ? 1 : 2))
    return decode_failure("terminal fields");
  return t;
}

void encode_terminal_fields(Bytes& out, const TerminalFields& t, std::uint16_t kind) {
  encode_operation(out, t.operation, kind);
  out.push_back(t.status);
  write_wire_u64(out, t.value);
  for (std::uint64_t word : t.results) write_wire_u64(out, word);
  out.push_back(t.result_mode);
}

Result<EquipmentView> decode_equipment_view(WireCursor& cursor) {
  EquipmentView view;
  view.word_1 = KQ_TRY(read_wire_u64(cursor));
  view.word_2 = KQ_TRY(read_wire_u64(cursor));
  view.capacity = KQ_TRY(read_wire_u16(cursor));
  const std::uint8_t count = KQ_TRY(read_wire_u8(cursor));
  // Checked before the loop, so a count of 17 is refused without reading any item.
  if (count > kItemBound || view.capacity == 0 || view.capacity > 32)
    return decode_failure("equipment view bound");
  for (std::uint8_t i = 0; i < count; ++i) {
    EquipmentItem item;
    item.identity = KQ_TRY(read_wire_u64(cursor));
    item.kind = KQ_TRY(read_wire_u16(cursor));
    item.word = KQ_TRY(read_wire_u64(cursor));
    const std::uint8_t custody = KQ_TRY(read_wire_u8(cursor));
    const bool repeated = std::any_of(view.items.begin(), view.items.end(), [&](const EquipmentItem& e) {
      return e.identity == item.identity;
    });
    if (item.kind > 255 || item.identity == 0 || item.word == 0 || custody > 1 || repeated)
      return decode_failure("equipment item");
    item.custody = custody == 1;
    view.items.push_back(item);
  }
  const auto held = std::count_if(view.items.begin(), view.items.end(),
                                  [](const EquipmentItem& e) { return e.custody; });
  // A held item takes up no capacity: sixteen items with one held leave 15 stored, which fit
  // capacity 15 but not 14.
  const auto stored = static_cast<std::ptrdiff_t>(view.items.size()) - held;
  if (held > 1 || stored > view.capacity) return decode_failure("equipment custody shape");
  return view;
}

Status encode_equipment_view(Bytes& out, const EquipmentView& view) {
  write_wire_u64(out, view.word_1);
  write_wire_u64(out, view.word_2);
  write_wire_u16(out, view.capacity);
  // A refusal here leaves the two words and the capacity already appended to out.
  KQ_TRY(encode_count_u8(out, view.items.size(), kItemBound, "equipment view bound"));
  for (const EquipmentItem& item : view.items) {
    write_wire_u64(out, item.identity);
    write_wire_u16(out, item.kind);
    write_wire_u64(out, item.word);
    out.push_back(item.custody ? 1 : 0);
  }
  return ok();
}

}  // namespace kq::protocol
