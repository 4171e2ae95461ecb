/*
 * Decodes, checks and encodes the workday records. Decoders read fields in wire order and return
 * the first failure, so the order of reads and checks decides which error text a bad frame gets;
 * the tests rely on it. Counts are tested against their bounds before an element is read. The
 * baseline is built from the household codec's head and tail with the inventory between them, and
 * its equipment view is derived from that inventory before the household rules are applied.
 */
#include "kq/protocol/workday_records.h"

#include "kq/base/decode.h"
#include "kq/protocol/list_elements.h"

namespace kq::protocol {
namespace {

constexpr std::size_t kEntryBound = 16;
constexpr std::size_t kActorBound = 3;
constexpr std::size_t kDoorBound = 4;

// Ties an actor to its set: definition word 1 must equal scope word 0 and definition word 5 scope
// word 3, counting from zero. Definition word 4 may hold any value here.
bool actor_holds(const WorkdayActor& a, const std::array<std::uint64_t, 5>& scope) {
  const auto& w = a.definition.words;
  if (w[0] == 0 || w[2] == 0 || w[3] == 0 || w[1] != scope[0] || w[5] != scope[3]) return false;
  if (a.flag > 1 || a.first_byte > 3 || a.second_byte > 3) return false;
  // Number and word are both zero or both non-zero: number 7 with word 0 is refused.
  if ((a.number == 0) != (a.word == 0)) return false;
  if (a.second_byte != 0 && a.number == 0) return false;
  // With the flag at 0 everything after it must be zero. The word needs no test of its own, since
  // number 0 has already forced it to 0.
  if (a.flag == 0 && (a.first_byte != 0 || a.second_byte != 0 || a.number != 0)) return false;
  return true;
}

}  // namespace

// The loop stops at the first entry that breaks a rule, and the two tallies matter only if none
// did. The entry in custody takes no room from the capacity: with capacity 2, three entries pass
// when one is in custody and fail when none is.
Status check_inventory_shape(const WorkdayInventory& inv) {
  bool valid = inv.capacity >= 1 && inv.capacity <= 32 && inv.entries.size() <= kEntryBound;
  std::size_t in_custody = 0;
  std::size_t out_of_custody = 0;
  for (std::size_t i = 0; valid && i < inv.entries.size(); ++i) {
    const InventoryEntry& e = inv.entries[i];
    // Strictly greater than the entry before, so a repeated identity fails as well as a descending
    // one.
    valid = e.identity != 0 && e.word != 0 && e.custody <= 1 && e.value != 0 && e.kind <= 255 &&
            (i == 0 || e.identity > inv.entries[i - 1].identity);
    (e.custody == 1 ? in_custody : out_of_custody) += 1;
  }
  if (!valid || in_custody > 1 || out_of_custody > inv.capacity)
    return decode_failure("inventory shape");
  return ok();
}

Result<WorkdayInventory> decode_workday_inventory(WireCursor& cursor) {
  WorkdayInventory inv;
  // Zero revisions pass here; the baseline decoder is the one that refuses them.
  for (std::uint64_t& word : inv.revisions) word = KQ_TRY(read_wire_u64(cursor));
  inv.capacity = KQ_TRY(read_wire_u16(cursor));
  const std::uint8_t count = KQ_TRY(read_wire_u8(cursor));
  // Tested before the loop, so a count of 17 gives this error even when no entry bytes follow.
  if (count > kEntryBound) return decode_failure("inventory entry bound");
  for (std::uint8_t i = 0; i < count; ++i) {
    InventoryEntry e;
    e.identity = KQ_TRY(read_wire_u64(cursor));
    e.kind = KQ_TRY(read_wire_u16(cursor));
    e.word = KQ_TRY(read_wire_u64(cursor));
    e.custody = KQ_TRY(read_wire_u8(cursor));
    e.value = KQ_TRY(read_wire_u32(cursor));
    inv.entries.push_back(e);
  }
  // The shape is judged once all entries are read, so a frame cut inside an entry reports the cut,
  // not the shape.
  KQ_TRY(check_inventory_shape(inv));
  return inv;
}

Status encode_workday_inventory(Bytes& out, const WorkdayInventory& inv) {
  // Checked before the first write, so a refused inventory leaves the buffer unchanged. It also
  // keeps the count at 16 or less, which makes the cast to one byte below lossless.
  KQ_TRY(check_inventory_shape(inv));
  for (std::uint64_t word : inv.revisions) write_wire_u64(out, word);
  write_wire_u16(out, inv.capacity);
  out.push_back(static_cast<std::uint8_t>(inv.entries.size()));
  for (const InventoryEntry& e : inv.entries) {
    write_wire_u64(out, e.identity);
    write_wire_u16(out, e.kind);
    write_wire_u64(out, e.word);
    out.push_back(e.custody);
    write_wire_u32(out, e.value);
  }
  return ok();
}

// The third revision and the entries' values have no place in the view, so the inventory cannot be
// rebuilt from it. Custody turns from a 0 or 1 byte into a bool.
EquipmentView inventory_equipment_view(const WorkdayInventory& inv) {
  EquipmentView view;
  view.word_1 = inv.revisions[0];
  view.word_2 = inv.revisions[1];
  view.capacity = inv.capacity;
  for (const InventoryEntry& e : inv.entries)
    view.items.push_back({e.identity, e.kind, e.word, e.custody == 1});
  return view;
}

Result<WorkdayPublicSet> decode_workday_public(WireCursor& cursor) {
  WorkdayPublicSet set;
  for (std::uint64_t& word : set.scope) word = KQ_TRY(read_wire_u64(cursor));
  // A second pass, so all five words must be present before a zero among them is reported.
  for (std::uint64_t word : set.scope)
    if (word == 0) return decode_failure("workday public scope");
  const std::uint8_t actors = KQ_TRY(read_wire_u8(cursor));
  if (actors > kActorBound) return decode_failure("workday actor bound");
  for (std::uint8_t i = 0; i < actors; ++i) {
    WorkdayActor a;
    a.definition = KQ_TRY(decode_public_definition(cursor));
    a.flag = KQ_TRY(read_wire_u8(cursor));
    a.first_byte = KQ_TRY(read_wire_u8(cursor));
    a.second_byte = KQ_TRY(read_wire_u8(cursor));
    a.number = KQ_TRY(read_wire_u16(cursor));
    a.word = KQ_TRY(read_wire_u64(cursor));
    // Actors must ascend strictly by definition word 0; two actors with the same word are refused.
    if (!actor_holds(a, set.scope) ||
        (!set.actors.empty() && a.definition.words[0] <= set.actors.back().definition.words[0]))
      return decode_failure("workday public actor");
    set.actors.push_back(std::move(a));
  }
  const std::uint8_t doors = KQ_TRY(read_wire_u8(cursor));
  if (doors > kDoorBound) return decode_failure("workday door bound");
  for (std::uint8_t i = 0; i < doors; ++i) {
    WorkdayDoor d;
    d.number = KQ_TRY(read_wire_u16(cursor));
    d.word = KQ_TRY(read_wire_u64(cursor));
    const std::uint8_t pose = KQ_TRY(read_wire_u8(cursor));
    // Tested before the number and word, so a door with number 0 and pose 2 fails as "door pose".
    if (pose > 1) return decode_failure("door pose");
    d.pose = pose == 1;
    if (d.number == 0 || d.word == 0 || (!set.doors.empty() && d.number <= set.doors.back().number))
      return decode_failure("workday door record");
    set.doors.push_back(d);
  }
  return set;
}

// Tests the two counts and no other rule of the decoder. The scope is appended before the actor
// count is tested, so on failure the buffer keeps what was written up to that point.
Status encode_workday_public(Bytes& out, const WorkdayPublicSet& set) {
  for (std::uint64_t word : set.scope) write_wire_u64(out, word);
  KQ_TRY(encode_count_u8(out, set.actors.size(), kActorBound, "workday actor bound"));
  for (const WorkdayActor& a : set.actors) {
    encode_public_definition(out, a.definition);
    out.push_back(a.flag);
    out.push_back(a.first_byte);
    out.push_back(a.second_byte);
    write_wire_u16(out, a.number);
    write_wire_u64(out, a.word);
  }
  KQ_TRY(encode_count_u8(out, set.doors.size(), kDoorBound, "workday door bound"));
  for (const WorkdayDoor& d : set.doors) {
    write_wire_u16(out, d.number);
    write_wire_u64(out, d.word);
    out.push_back(d.pose ? 1 : 0);
  }
  return ok();
}

Result<WorkdayBaseline> decode_workday_baseline(WireCursor& cursor) {
  WorkdayBaseline w;
  w.household = KQ_TRY(decode_baseline_head(cursor));
  HouseholdBaseline& b = w.household;
  w.inventory = KQ_TRY(decode_workday_inventory(cursor));
  KQ_TRY(decode_baseline_tail(cursor, b));
  // The view must be filled before the household check below, which looks at the whole household
  // part.
  b.equipment = inventory_equipment_view(w.inventory);
  // Judged before the final revision is read, so a bad kernel is reported even when the frame ends
  // here.
  if (!check_baseline_kernel(b.pose, b.grant)) return decode_failure("baseline kernel");
  w.final_revision = KQ_TRY(read_wire_u64(cursor));
  // The household part must stand as a household baseline of its own; its equipment view,
  // made from an inventory of the right shape, keeps the view's rules.
  KQ_TRY(check_household_baseline(b));
  // Revision rules come last: a baseline that also breaks a household rule reports the household's
  // text.
  for (std::uint64_t word : w.inventory.revisions)
    if (word == 0) return decode_failure("workday baseline revisions");
  if (w.final_revision == 0) return decode_failure("workday baseline revisions");
  return w;
}

Status encode_workday_baseline(Bytes& out, const WorkdayBaseline& w) {
  // Tested ahead of the head so that nothing is written for a bad inventory, and so that the
  // caller gets this text; the inventory encoder repeats the test and would answer "inventory
  // shape".
  if (!check_inventory_shape(w.inventory)) return decode_failure("validated workday inventory");
  encode_baseline_head(out, w.household);
  KQ_TRY(encode_workday_inventory(out, w.inventory));
  encode_baseline_tail(out, w.household);
  write_wire_u64(out, w.final_revision);
  return ok();
}

Result<ScopedPublicIdentity> decode_scoped_public_identity(WireCursor& cursor) {
  ScopedPublicIdentity m;
  m.public_word_1 = KQ_TRY(read_wire_u64(cursor));
  m.public_word_2 = KQ_TRY(read_wire_u64(cursor));
  // Both words are tested before the set is read, so a zero word wins over any fault in the set.
  if (m.public_word_1 == 0 || m.public_word_2 == 0) return decode_failure("scoped public identity");
  m.public_set = KQ_TRY(decode_workday_public(cursor));
  return m;
}

Status encode_scoped_public_identity(Bytes& out, const ScopedPublicIdentity& m) {
  write_wire_u64(out, m.public_word_1);
  write_wire_u64(out, m.public_word_2);
  return encode_workday_public(out, m.public_set);
}

}  // namespace kq::protocol
