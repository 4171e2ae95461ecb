/*
 * Runs hand-built frames through decoding and encoding, and compares the outcome with a phrase:
 * "round trip", or the error text of the first rule broken. Small builders write valid records by
 * default, and each case changes one field or count, so its phrase points at one rule. Several
 * cases break two rules, or stop the frame early, to pin the order in which the decoders check. A
 * few direct calls cover what a frame cannot show: the derived equipment view and the encoders'
 * own refusals.
 */
#include "kq/protocol/workday_welcomes.h"

#include <gtest/gtest.h>

#include "kq/protocol/household_frame.h"
#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;

// The fields stand in the order the cases vary them, not in wire order, so {5, 1} is entry 5 in
// custody. On the wire kind and word come before custody and value. The defaults satisfy every
// entry rule.
struct Entry {
  std::uint64_t identity;
  std::uint8_t custody = 0;
  std::uint32_t value = 9;
  std::uint16_t kind = 4;
  std::uint64_t word = 6;
};

// A negative count writes the true number of entries; any other value is written as it is, so a
// frame can claim entries that do not follow. The first two revisions are fixed at 1 and 2, which
// the equipment view test expects.
Wire& inventory(Wire& w, std::initializer_list<Entry> entries, std::uint16_t capacity = 4,
                std::uint64_t revision_3 = 3, int count = -1) {
  w.u64(1).u64(2).u64(revision_3).u16(capacity).u8(count < 0 ? entries.size() : count);
  for (const Entry& e : entries) w.u64(e.identity).u16(e.kind).u64(e.word).u8(e.custody).u32(e.value);
  return w;
}

// Takes the buffer by value, already holding the tag byte or a welcome's head, and appends the
// baseline in wire order: head, inventory, tail, final revision.
Wire workday_baseline(Wire w, const BaselineFields& f = {}, std::initializer_list<Entry> entries = {{5}},
                      std::uint64_t final_revision = 4) {
  baseline_head(w, f);
  inventory(w, entries);
  return baseline_tail(w, f).u64(final_revision);
}

// Calls the inventory codec directly, since an inventory is carried inside a baseline and is not
// decoded here as a message with a tag.
std::string inventory_phrase(const Bytes& bytes) {
  return codec_round_trip(bytes, decode_workday_inventory, encode_workday_inventory);
}

TEST(WorkdayRecords, Inventories) {
  const auto inv = [](std::initializer_list<Entry> entries, std::uint16_t capacity = 4, int count = -1) {
    Wire w;
    return Bytes(inventory(w, entries, capacity, 3, count));
  };
  // In the second row three entries fit capacity 2 because one is in custody; with all three out
  // of custody the same capacity fails. The last row claims 17 entries and supplies none: getting
  // the bound error instead of "truncated frame" shows that the count is tested first.
  const FrameCase cases[] = {
      {"empty", inv({}), "round trip"},
      {"ascending, one in custody", inv({{5}, {6, 1}, {9}}, 2), "round trip"},
      {"5 then 5", inv({{5}, {5}}), "inventory shape"},
      {"6 then 5", inv({{6}, {5}}), "inventory shape"},
      {"two in custody", inv({{5, 1}, {6, 1}}), "inventory shape"},
      {"more stored than the capacity", inv({{5}, {6}, {7}}, 2), "inventory shape"},
      {"capacity 0", inv({}, 0), "inventory shape"},
      {"capacity 33", inv({}, 33), "inventory shape"},
      {"value 0", inv({{5, 0, 0}}), "inventory shape"},
      {"kind 256", inv({{5, 0, 9, 256}}), "inventory shape"},
      {"word 0", inv({{5, 0, 9, 4, 0}}), "inventory shape"},
      {"custody 2", inv({{5, 2}}), "inventory shape"},
      {"17 entries, none follow", inv({}, 4, 17), "inventory entry bound"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(inventory_phrase(c.frame), c.phrase) << c.name;
}

// The parameters count words from one, while the decoder indexes from zero: word_2 is words[1],
// compared with the first scope word, and word_6 is words[5], compared with the fourth. The fifth
// word is 0, which the actor rules allow.
Wire& definition(Wire& w, std::uint64_t word_1, std::uint64_t word_2 = 10, std::uint64_t word_6 = 40) {
  w.u64(word_1).u64(word_2).u64(1).u64(1).u64(0).u64(word_6);
  return w.u32(1).u32(2).u32(3).u32(1000).u64(0).u16(0xFFFF);
}

// The defaults make a full actor: flag 1, both bytes in range, and number and word both non-zero.
// The field word_2 stands last, so just the case that mismatches the scope has to spell out every
// field.
struct Actor {
  std::uint64_t word_1 = 1;
  std::uint8_t flag = 1, first = 2, second = 3;
  std::uint16_t number = 7;
  std::uint64_t word = 8;
  std::uint64_t word_2 = 10;
};

// The pose is a byte rather than a bool so that a case can write 2.
struct Door {
  std::uint16_t number;
  std::uint64_t word = 5;
  std::uint8_t pose = 1;
};

// Scope words 10, 20, 30, 40, 50: a fitting definition has word 2 = 10 and word 6 = 40.
Wire public_set(Wire w, std::initializer_list<Actor> actors, std::initializer_list<Door> doors,
                int actor_count = -1) {
  // As with inventories, a count of zero or more replaces the true one. With 4 claimed and no
  // actors given, the decoder must stop at the count.
  w.u64(10).u64(20).u64(30).u64(40).u64(50).u8(actor_count < 0 ? actors.size() : actor_count);
  for (const Actor& a : actors)
    definition(w, a.word_1, a.word_2).u8(a.flag).u8(a.first).u8(a.second).u16(a.number).u64(a.word);
  w.u8(doors.size());
  for (const Door& d : doors) w.u16(d.number).u64(d.word).u8(d.pose);
  return w;
}

TEST(WorkdayRecords, PublicSets) {
  // Actor rows read as definition word, flag, first byte, second byte, number, word. So {1, 1, 2,
  // 3, 0, 0} passes the rule that pairs number and word, and fails because second byte 3 needs a
  // number. The door with number 0 and pose 2 breaks two rules and must report the pose. The
  // scoped frame that ends after its two words must report the zero word, not the cut.
  const FrameCase cases[] = {
      {"empty", public_set(v8(36), {}, {}), "round trip"},
      {"three actors, four doors", public_set(v8(36), {{1}, {2}, {3}}, {{1}, {2}, {3}, {4, 6, 0}}), "round trip"},
      {"quiet actor", public_set(v8(36), {{1, 0, 0, 0, 0, 0}}, {}), "round trip"},
      {"four actors", public_set(v8(36), {}, {}, 4), "workday actor bound"},
      {"definition word 2 not scope word 1", public_set(v8(36), {{1, 1, 2, 3, 7, 8, 11}}, {}), "workday public actor"},
      {"actors out of order", public_set(v8(36), {{2}, {2}}, {}), "workday public actor"},
      {"number without a word", public_set(v8(36), {{1, 1, 2, 3, 7, 0}}, {}), "workday public actor"},
      {"second byte without a number", public_set(v8(36), {{1, 1, 2, 3, 0, 0}}, {}), "workday public actor"},
      {"quiet actor with a byte", public_set(v8(36), {{1, 0, 1, 0, 0, 0}}, {}), "workday public actor"},
      {"first byte 4", public_set(v8(36), {{1, 1, 4, 3, 7, 8}}, {}), "workday public actor"},
      {"doors 3 then 3", public_set(v8(36), {}, {{3}, {3}}), "workday door record"},
      {"door pose 2 with number 0", public_set(v8(36), {}, {{0, 5, 2}}), "door pose"},
      {"door word 0", public_set(v8(36), {}, {{1, 0, 0}}), "workday door record"},
      {"scope word 0", v8(36).u64(10).u64(0).u64(30).u64(40).u64(50).u8(0).u8(0), "workday public scope"},
      {"five doors", v8(36).u64(10).u64(20).u64(30).u64(40).u64(50).u8(0).u8(5), "workday door bound"},
      {"scoped", public_set(v8(39).u64(1).u64(2), {{1}}, {{1}}), "round trip"},
      {"scoped, first word 0 and nothing after", v8(39).u64(0).u64(2), "scoped public identity"},
      {"scoped, bad set", public_set(v8(39).u64(1).u64(2), {}, {{3}, {3}}), "workday door record"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;

  // The scope is all zero and the doors are default ones, yet the count is what gets reported, as
  // the encoder tests nothing else. The text gains the message's tag in front when it comes
  // through encode_frame.
  WorkdayPublicSet too_many;
  too_many.doors.resize(5);
  const auto refused = encode_frame(RealmMessage{too_many});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "tag 36: workday door bound");
}

TEST(WorkdayRecords, Baselines) {
  // Each of these changes one tail field: the first breaks the kernel check, the second the
  // household's scope rule.
  BaselineFields restless;
  restless.tail_heading = 1;
  BaselineFields scope_broken;
  scope_broken.tail_word_3 = 5;
  // Cutting 8 bytes removes the whole final revision, and the kernel error must still come first.
  // Cutting 1 byte leaves seven of its eight bytes, so an otherwise valid baseline is truncated.
  const FrameCase cases[] = {
      {"valid", workday_baseline(v8(35)), "round trip"},
      {"no entries", workday_baseline(v8(35), {}, {}), "round trip"},
      {"final revision 0", workday_baseline(v8(35), {}, {{5}}, 0), "workday baseline revisions"},
      {"kernel before the final word", workday_baseline(v8(35), restless).cut(8), "baseline kernel"},
      {"household scope", workday_baseline(v8(35), scope_broken), "household baseline scope"},
      {"bad inventory", workday_baseline(v8(35), {}, {{5}, {5}}), "inventory shape"},
      {"final revision cut", workday_baseline(v8(35)).cut(1), "truncated frame"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;

  // Put together by hand because workday_baseline has no parameter for the third revision. The
  // inventory decoder accepts the 0, so the refusal must come from the baseline's own check.
  Wire zero_revision = v8(35);
  baseline_head(zero_revision, {});
  inventory(zero_revision, {{5}}, 4, 0);
  baseline_tail(zero_revision, {}).u64(4);
  EXPECT_EQ(round_trip(zero_revision), "workday baseline revisions");

  // The household part carries the inventory as its equipment view.
  const Bytes frame = workday_baseline(v8(35), {}, {{5, 1}});
  const auto decoded = decode_frame(frame);
  ASSERT_TRUE(decoded);
  const auto& baseline = std::get<WorkdayBaseline>(*decoded);
  EXPECT_EQ(baseline.household.equipment.word_1, 1u);
  EXPECT_EQ(baseline.household.equipment.word_2, 2u);
  ASSERT_EQ(baseline.household.equipment.items.size(), 1u);
  // Identity 5, kind 4, word 6 and custody 1 as true; the entry's value 9 is dropped.
  EXPECT_EQ(baseline.household.equipment.items[0], (EquipmentItem{5, 4, 6, true}));

  WorkdayBaseline broken = baseline;
  // Capacity 0 lies below the permitted 1 to 32. The baseline encoder must answer with its own
  // text, not with "inventory shape".
  broken.inventory.capacity = 0;
  const auto refused = encode_frame(RealmMessage{broken});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "tag 35: validated workday inventory");
}

// Passes the workday baseline builder to the shared two-member helper, so that the members are
// written as workday baselines.
Wire workday_welcome(std::array<std::uint64_t, 7> words, int count,
                     BaselineFields second = welcome_second_member()) {
  return two_member_welcome(34, words, count, second,
                            [](Wire w, const BaselineFields& f) { return workday_baseline(w, f); });
}

// Scope word 7 is 2; the welcome names the member's words 4, 1, 0, 1, 2, 3.
BaselineFields participant() {
  BaselineFields f;
  // The participant's single interest item must equal this word, which is why the valid case below
  // lists {2}.
  f.scope[7] = 2;
  return f;
}

Wire participant_welcome(std::uint64_t second, std::initializer_list<std::uint64_t> items,
                         BaselineFields member = participant(), int count = 1) {
  Wire w = welcome_head(37, {5, 1, 1, 2, 3, 4, 7}, 0x44, count);
  // A wrong count must be refused before a member is read, so the frame can end at the count byte.
  if (count != 1) return w;
  // The interest follows the member: two words, a count byte and the items.
  w = workday_baseline(w, member).u64(6).u64(second).u8(items.size());
  for (std::uint64_t item : items) w.u64(item);
  return w;
}

TEST(WorkdayWelcomes, Welcomes) {
  // Each variant below departs from a valid welcome in one word: the first two in the welcome's
  // own scope, the next two by repeating a word of the first member in the second, and the last
  // two inside a member.
  std::array<std::uint64_t, 7> names_neither = kWelcomeWords;
  names_neither[4] = 4;
  std::array<std::uint64_t, 7> other_household = kWelcomeWords;
  other_household[0] = 6;
  BaselineFields same_word_2 = welcome_second_member();
  same_word_2.scope[2] = 3;
  BaselineFields same_word_9 = welcome_second_member();
  same_word_9.scope[9] = 10;
  // This fails while the member itself is decoded, before the two members are compared, so the
  // household baseline's text is expected instead of the welcome's.
  BaselineFields broken_member = welcome_second_member();
  broken_member.tail_word_2 = 0;
  BaselineFields word_7_is_1 = participant();
  word_7_is_1.scope[7] = 1;
  // Items {1, 2} form an interest that decodes and is then refused for holding more than one item.
  // Items {2, 2} never get that far: the interest decoder refuses the repeat with its own text.
  // With the second interest word at 2 the item still matches the member, so the refusal comes
  // from the check against the welcome.
  const FrameCase cases[] = {
      {"workday welcome", workday_welcome(kWelcomeWords, 2), "round trip"},
      {"members share word 2", workday_welcome(kWelcomeWords, 2, same_word_2), "household welcome scopes"},
      {"members share word 9", workday_welcome(kWelcomeWords, 2, same_word_9), "household welcome scopes"},
      {"welcome word 0 not the members' word 4", workday_welcome(other_household, 2), "household welcome scopes"},
      {"a member's own rule first", workday_welcome(kWelcomeWords, 2, broken_member), "household baseline scope"},
      {"word 4 names neither member", workday_welcome(names_neither, 2), "welcome original membership"},
      {"count 1", workday_welcome(kWelcomeWords, 1), "workday welcome count"},
      {"count 3", workday_welcome(kWelcomeWords, 3), "workday welcome count"},
      {"participant welcome", participant_welcome(1, {2}), "round trip"},
      {"participant, member word 7 is 1", participant_welcome(1, {2}, word_7_is_1), "participant welcome scope"},
      {"participant, interest second 2", participant_welcome(2, {2}), "participant welcome scope"},
      {"participant, two items", participant_welcome(1, {1, 2}), "participant welcome scope"},
      {"participant, no item", participant_welcome(1, {}), "participant welcome scope"},
      {"participant, count 2", participant_welcome(1, {2}, participant(), 2), "participant welcome count"},
      {"participant, bad interest", participant_welcome(1, {2, 2}), "interest scope"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;
}

}  // namespace
}  // namespace kq::protocol
