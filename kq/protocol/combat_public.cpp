/*
 * Reads and writes the combat public set field by field in a fixed wire order, and refuses a frame
 * at the first check that fails. Decoding depends on that order: the head supplies the clock and
 * scope that each actor is decoded against, and the finished actors are what the service quotes
 * are checked against. The encoder emits the same sequence and shares the list bounds below with
 * the decoder. The message functions wrap the set behind two scoped words, which are tested before
 * any of the set is read or written.
 */
#include "kq/protocol/combat_public.h"

#include <algorithm>

#include "kq/base/decode.h"
#include "kq/protocol/command_codecs.h"
#include "kq/protocol/units.h"

namespace kq::protocol {
namespace {

constexpr std::uint16_t kVersion = 23;
constexpr std::size_t kActorBound = 29;
constexpr std::size_t kDoorBound = 15;
constexpr std::size_t kQuoteBound = 5;
constexpr std::size_t kPlotBound = 16;
// Lies outside the two legal values 0 and 1, so an absent wrist item stays distinct from a present
// 0.
constexpr std::uint16_t kNoWrists = 0xFFFF;

// The set passed in is still being built: its head must already be filled, and its actors are the
// ones decoded before this one. Fields are read strictly in wire order, so a refusal can come
// before the rest of the actor is read.
Result<CombatPublicActor> decode_actor(WireCursor& cursor, const CombatPublicSet& set) {
  CombatPublicActor a;
  a.unit = KQ_TRY(read_wire_u64(cursor));
  a.first_word = KQ_TRY(read_wire_u64(cursor));
  a.second_word = KQ_TRY(read_wire_u64(cursor));
  a.third_word = KQ_TRY(read_wire_u64(cursor));
  a.place_a = KQ_TRY(read_wire_u32(cursor));
  a.place_b = KQ_TRY(read_wire_u32(cursor));
  a.place_c = KQ_TRY(read_wire_u32(cursor));
  a.heading = KQ_TRY(decode_public_heading(cursor));
  a.fourth_word = KQ_TRY(read_wire_u64(cursor));
  const std::uint16_t wrists = KQ_TRY(read_wire_u16(cursor));
  if (wrists != kNoWrists && wrists > 1) return decode_failure("combat public wrists");
  if (wrists != kNoWrists) a.wrists = static_cast<std::uint8_t>(wrists);
  a.combat = KQ_TRY(decode_compact_combat(cursor, set.clock));

  // These words were read before the combat facts but are tested after them, so an actor with both
  // a bad record and a zero word is refused for the record.
  if (a.first_word == 0 || a.second_word == 0 || !is_public_unit(a.unit) ||
      a.heading.heading >= 360000)
    return decode_failure("combat public actor");
  // The new actor is not in the list yet, so a match means an earlier actor has the same unit. The
  // linear scan stays short because the set holds at most 29 actors.
  const bool repeated = std::any_of(set.actors.begin(), set.actors.end(),
                                    [&](const CombatPublicActor& b) { return b.unit == a.unit; });
  if (repeated || !is_public_activity_allowed(a.unit, a.combat.role))
    return decode_failure("combat public actor");

  a.first_byte = KQ_TRY(read_wire_u8(cursor));
  a.second_byte = KQ_TRY(read_wire_u8(cursor));
  a.half = KQ_TRY(read_wire_u16(cursor));
  a.fifth_word = KQ_TRY(read_wire_u64(cursor));
  a.activity = KQ_TRY(decode_public_activity(KQ_TRY(read_wire_u8(cursor))));
  // Neither field is on the wire per actor, yet both take part in the actor's equality. A set
  // built by hand must fill them the same way to compare equal to its decoded form.
  a.projection_index = set.projection_index;
  a.third_scope = set.third_scope;
  if (!check_public_activity(a)) return decode_failure("public activity of this actor");
  return a;
}

Result<CombatDoor> decode_door(WireCursor& cursor) {
  CombatDoor d;
  d.door = KQ_TRY(read_wire_u16(cursor));
  d.word = KQ_TRY(read_wire_u64(cursor));
  d.pose = KQ_TRY(read_wire_u8(cursor));
  // Pose is tested before identity, so door 0 with pose 2 is refused as "combat door pose".
  if (d.pose > 1) return decode_failure("combat door pose");
  if (d.door < 1 || d.door > 15 || d.word == 0) return decode_failure("combat door identity");
  return d;
}

// Does no range checks of its own. Order, ranges and the link to an actor need the whole list, so
// check_service_quotes tests them once all quotes are read.
Result<ServiceQuote> decode_quote(WireCursor& cursor) {
  ServiceQuote q;
  q.unit = KQ_TRY(read_wire_u64(cursor));
  q.offer = KQ_TRY(read_wire_u16(cursor));
  q.value = KQ_TRY(read_wire_u64(cursor));
  q.grade = KQ_TRY(read_wire_u8(cursor));
  return q;
}

// Appends directly to the output, so bytes written before a refusal remain there.
Status encode_actor(Bytes& out, const CombatPublicActor& a) {
  write_wire_u64(out, a.unit);
  write_wire_u64(out, a.first_word);
  write_wire_u64(out, a.second_word);
  write_wire_u64(out, a.third_word);
  write_wire_u32(out, a.place_a);
  write_wire_u32(out, a.place_b);
  write_wire_u32(out, a.place_c);
  encode_public_heading(out, a.heading);
  write_wire_u64(out, a.fourth_word);
  write_wire_u16(out, a.wrists ? *a.wrists : kNoWrists);
  if (!encode_compact_combat(out, a.combat)) return decode_failure("validated readiness context");
  out.push_back(a.first_byte);
  out.push_back(a.second_byte);
  write_wire_u16(out, a.half);
  write_wire_u64(out, a.fifth_word);
  // A class or value that would spill into its neighbour's bits is refused, not written.
  if (a.activity.activity_class > 7 || a.activity.value > 31)
    return decode_failure("public activity");
  // Inverse of the split in decode_public_activity: class 1 with value 1 gives 1 << 5 | 1 = 0x21,
  // and class 7 with value 15 gives 0xEF.
  out.push_back(static_cast<std::uint8_t>(a.activity.activity_class << 5 | a.activity.value));
  return ok();
}

}  // namespace

Status check_service_quotes(std::span<const ServiceQuote> quotes,
                            std::span<const CombatPublicActor> actors) {
  const auto failure = [] { return decode_failure("service quote scope/order"); };
  if (quotes.size() > kQuoteBound) return failure();
  // Strict ascent also rules out duplicates: (4, 1) then (4, 2) passes, while (4, 1) twice fails
  // because neither the unit nor the offer grows. Lists of zero or one quote skip the loop.
  for (std::size_t i = 1; i < quotes.size(); ++i) {
    const ServiceQuote& a = quotes[i - 1];
    const ServiceQuote& b = quotes[i];
    if (!(b.unit > a.unit || (b.unit == a.unit && b.offer > a.offer))) return failure();
  }
  for (const ServiceQuote& q : quotes) {
    const bool offered = std::any_of(actors.begin(), actors.end(), [&](const CombatPublicActor& a) {
      return a.unit == q.unit && a.combat.role == 1;
    });
    if (q.offer == 0 || q.value == 0 || q.grade > 3 || !offered) return failure();
  }
  return ok();
}

// Judges the byte alone, without the actor's role; check_public_activity adds the role once the
// combat facts are known.
Result<PublicActivity> decode_public_activity(std::uint8_t byte) {
  const PublicActivity activity{static_cast<std::uint8_t>(byte >> 5),
                                static_cast<std::uint8_t>(byte & 0x1F)};
  bool valid;
  switch (activity.activity_class) {
    case 0:
      valid = activity.value == 0;
      break;
    case 7:
      // Value 16 is the one value refused here, since its low four bits are zero while the value
      // is not. Thus 0xE0 (value 0) and 0xEF (value 15) pass, and 0xF0 (value 16) fails.
      valid = activity.value == 0 || (activity.value & 0x0F) != 0;
      break;
    default:
      valid = activity.value != 0;
      break;
  }
  if (!valid) return decode_failure("public activity");
  return activity;
}

// Class 0 suits every role. Class 1 needs role 0 or 1, classes 2 to 5 and 7 need role 0, and class
// 6 needs role 1. So 0x41, which is class 2 with value 1, is well formed but refused on an actor
// of role 1.
bool check_public_activity(const CombatPublicActor& actor) {
  const std::uint8_t role = actor.combat.role;
  const std::uint8_t value = actor.activity.value;
  const bool counted = value >= 1 && value <= 31;
  switch (actor.activity.activity_class) {
    case 0:
      return true;
    case 1:
      return counted && role < 2;
    case 2: case 3: case 4: case 5:
      return counted && role == 0;
    case 6:
      return counted && role == 1;
    case 7:
      return role == 0 && (value == 0 || (value < 32 && (value & 0x0F) != 0));
    default:
      return false;
  }
}

Result<CombatPublicSet> decode_combat_public(WireCursor& cursor) {
  const std::uint16_t version = KQ_TRY(read_wire_u16(cursor));
  if (version != kVersion) return decode_failure("combat public set version");
  CombatPublicSet set;
  set.projection_index = KQ_TRY(read_wire_u64(cursor));
  set.first_scope = KQ_TRY(read_wire_u64(cursor));
  set.second_scope = KQ_TRY(read_wire_u64(cursor));
  set.third_scope = KQ_TRY(read_wire_u64(cursor));
  set.fourth_scope = KQ_TRY(read_wire_u64(cursor));
  set.clock = KQ_TRY(read_wire_u64(cursor));
  set.ordinal = KQ_TRY(read_wire_u8(cursor));
  set.ordinal_count = KQ_TRY(read_wire_u8(cursor));
  const std::uint8_t actor_count = KQ_TRY(read_wire_u8(cursor));
  // The whole head is judged before the first actor is read, so a count of 30 is refused even if
  // no actor bytes follow. The ordinal counts from zero: with a count of 8, 7 is the last one
  // accepted.
  if ((set.projection_index != 1 && set.projection_index != 2) || set.first_scope == 0 ||
      set.second_scope == 0 || set.third_scope == 0 || set.fourth_scope == 0 ||
      actor_count > kActorBound || set.ordinal_count < 1 || set.ordinal_count > 8 ||
      set.ordinal >= set.ordinal_count)
    return decode_failure("combat public scope/count");
  set.actors.reserve(actor_count);
  // Each actor is appended before the next is decoded; the repeated-unit test in decode_actor
  // relies on this.
  for (std::uint8_t i = 0; i < actor_count; ++i)
    set.actors.push_back(KQ_TRY(decode_actor(cursor, set)));

  const std::uint8_t door_count = KQ_TRY(read_wire_u8(cursor));
  if (door_count > kDoorBound) return decode_failure("combat door count");
  for (std::uint8_t i = 0; i < door_count; ++i) {
    const CombatDoor door = KQ_TRY(decode_door(cursor));
    const bool repeated = std::any_of(set.doors.begin(), set.doors.end(),
                                      [&](const CombatDoor& d) { return d.door == door.door; });
    if (repeated) return decode_failure("combat door identity");
    set.doors.push_back(door);
  }

  const std::uint8_t quote_count = KQ_TRY(read_wire_u8(cursor));
  if (quote_count > kQuoteBound) return decode_failure("service quote count");
  set.service_quotes = KQ_TRY(collect_list(cursor, quote_count, decode_quote));
  // Must follow the actor loop, because each quote needs an actor of its unit with combat role 1
  // in this same set.
  KQ_TRY(check_service_quotes(set.service_quotes, set.actors));

  set.calendar_disclosure = KQ_TRY(decode_calendar_disclosure(cursor));
  const std::uint8_t plot_count = KQ_TRY(read_wire_u8(cursor));
  if (plot_count > kPlotBound) return decode_failure("public plot count");
  set.public_plots = KQ_TRY(collect_list(cursor, plot_count, decode_public_plot));
  set.public_tables = KQ_TRY(decode_public_tables(cursor));
  return set;
}

Status encode_combat_public(Bytes& out, const CombatPublicSet& set) {
  write_wire_u16(out, kVersion);
  write_wire_u64(out, set.projection_index);
  write_wire_u64(out, set.first_scope);
  write_wire_u64(out, set.second_scope);
  write_wire_u64(out, set.third_scope);
  write_wire_u64(out, set.fourth_scope);
  write_wire_u64(out, set.clock);
  out.push_back(set.ordinal);
  out.push_back(set.ordinal_count);
  // Each list's bound is enforced as its count byte is written, ahead of the elements, with the
  // same refusal text as the decoder.
  KQ_TRY(encode_count_u8(out, set.actors.size(), kActorBound, "combat public scope/count"));
  for (const CombatPublicActor& actor : set.actors) KQ_TRY(encode_actor(out, actor));
  KQ_TRY(encode_count_u8(out, set.doors.size(), kDoorBound, "combat door count"));
  for (const CombatDoor& door : set.doors) {
    write_wire_u16(out, door.door);
    write_wire_u64(out, door.word);
    out.push_back(door.pose);
  }
  KQ_TRY(encode_count_u8(out, set.service_quotes.size(), kQuoteBound, "service quote count"));
  for (const ServiceQuote& quote : set.service_quotes) {
    write_wire_u64(out, quote.unit);
    write_wire_u16(out, quote.offer);
    write_wire_u64(out, quote.value);
    out.push_back(quote.grade);
  }
  encode_calendar_disclosure(out, set.calendar_disclosure);
  KQ_TRY(encode_count_u8(out, set.public_plots.size(), kPlotBound, "public plot count"));
  for (const PublicPlot& plot : set.public_plots) encode_public_plot(out, plot);
  return encode_public_tables(out, set.public_tables);
}

Result<CombatPublicMessage> decode_combat_public_message(WireCursor& cursor) {
  CombatPublicMessage message;
  message.scoped_word_a = KQ_TRY(read_wire_u64(cursor));
  message.scoped_word_b = KQ_TRY(read_wire_u64(cursor));
  if (message.scoped_word_a == 0 || message.scoped_word_b == 0)
    return decode_failure("combat scoped public identity");
  message.set = KQ_TRY(decode_combat_public(cursor));
  return message;
}

// The scoped words are checked like the decoder checks them, so no frame is written that the
// receiver must refuse.
Status encode_combat_public_message(Bytes& out, const CombatPublicMessage& message) {
  if (message.scoped_word_a == 0 || message.scoped_word_b == 0)
    return decode_failure("combat scoped public identity");
  write_wire_u64(out, message.scoped_word_a);
  write_wire_u64(out, message.scoped_word_b);
  return encode_combat_public(out, message.set);
}

}  // namespace kq::protocol
