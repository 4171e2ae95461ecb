/*
 * Reads, checks and writes the bodies of the household admission, baseline, welcome and interest.
 * Each decoder takes fields from the cursor in wire order, gives up at the first read or rule that
 * fails, and hands back a value only once its rules hold; the two baseline run readers leave the
 * checking to their caller. The encoders append the same fields in the same order but test sizes
 * rather than field rules, so a hand-built value should go through its check function first. A
 * welcome reuses the whole baseline codec for its members.
 */
#include "kq/protocol/household_welcomes.h"

#include "kq/base/decode.h"
#include "kq/protocol/list_elements.h"

namespace kq::protocol {
namespace {

constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};
// Decoder, check and encoder share this bound. Items must be 1 or 2 in strictly rising order, so
// no valid list can be longer.
constexpr std::size_t kInterestItemBound = 2;

// Words 0 and 4 are left out on purpose of this test: they may be zero here and are matched by
// member_fits_welcome instead. Word 1 needs no zero test of its own, because it must equal
// tail_word_3, which is non-zero. For tail_word_1 only the all-ones value is refused; zero passes.
bool baseline_scope_holds(const HouseholdBaseline& b) {
  const auto& s = b.scope.words;
  return b.tail_word_3 != 0 && b.tail_word_2 != 0 && b.head_word_1 != 0 && s[2] != 0 &&
         s[9] != 0 && s[10] != 0 && s[8] != 0 && s[6] != 0 && s[5] != 0 && s[3] != 0 &&
         s[7] != 0 && b.tail_word_3 == s[1] && b.tail_word_1 != kAllOnes;
}

}  // namespace

// Runs no rule and leaves the equipment and tail fields at their defaults. The caller reads its
// own middle part, then the tail, from the same cursor.
Result<HouseholdBaseline> decode_baseline_head(WireCursor& cursor) {
  HouseholdBaseline b;
  b.scope = KQ_TRY(read_unit_scope(cursor));
  b.pose = KQ_TRY(decode_off_ground_pose(cursor));
  b.head_word_1 = KQ_TRY(read_wire_u64(cursor));
  b.head_word_2 = KQ_TRY(read_wire_u64(cursor));
  b.identity = KQ_TRY(read_wire_identity(cursor));
  return b;
}

// Fills b field by field, so after a failed read it holds a mix of new and old values and should
// be dropped.
Status decode_baseline_tail(WireCursor& cursor, HouseholdBaseline& b) {
  b.tail_word_1 = KQ_TRY(read_wire_u64(cursor));
  b.tail_word_2 = KQ_TRY(read_wire_u64(cursor));
  b.tail_word_3 = KQ_TRY(read_wire_u64(cursor));
  b.grant = KQ_TRY(decode_grant_flag(cursor));
  b.last_word = KQ_TRY(read_wire_u64(cursor));
  b.order_state = KQ_TRY(decode_order_state(cursor));
  return ok();
}

void encode_baseline_head(Bytes& out, const HouseholdBaseline& b) {
  write_unit_scope(out, b.scope);
  // This call and the next together write what decode_off_ground_pose reads in one go, so they
  // must stay adjacent and in this order.
  encode_pose(out, b.pose, true);
  encode_off_ground_tail(out, b.pose);
  write_wire_u64(out, b.head_word_1);
  write_wire_u64(out, b.head_word_2);
  out.insert(out.end(), b.identity.begin(), b.identity.end());
}

void encode_baseline_tail(Bytes& out, const HouseholdBaseline& b) {
  write_wire_u64(out, b.tail_word_1);
  write_wire_u64(out, b.tail_word_2);
  write_wire_u64(out, b.tail_word_3);
  encode_grant_flag(out, b.grant);
  write_wire_u64(out, b.last_word);
  encode_order_state(out, b.order_state);
}

Status check_household_baseline(const HouseholdBaseline& b) {
  // The kernel goes first, so a baseline that breaks both rules is reported with the kernel text.
  if (!check_baseline_kernel(b.pose, b.grant)) return decode_failure("household baseline kernel");
  if (!baseline_scope_holds(b)) return decode_failure("household baseline scope");
  return ok();
}

Result<HouseholdBaseline> decode_household_baseline(WireCursor& cursor) {
  HouseholdBaseline b = KQ_TRY(decode_baseline_head(cursor));
  b.equipment = KQ_TRY(decode_equipment_view(cursor));
  KQ_TRY(decode_baseline_tail(cursor, b));
  // The check has to wait for the tail: the kernel rule needs the pose from the head and the grant
  // from the tail.
  KQ_TRY(check_household_baseline(b));
  return b;
}

// If the equipment view is refused, the head is already in out, so the buffer does not hold a
// whole body.
Status encode_household_baseline(Bytes& out, const HouseholdBaseline& b) {
  encode_baseline_head(out, b);
  KQ_TRY(encode_equipment_view(out, b.equipment));
  encode_baseline_tail(out, b);
  return ok();
}

// The selector is the last field on the wire, so its type is not known while the rest is read. It
// comes back as a plain number, since a template argument must be fixed at compile time.
Result<AdmissionFields> decode_household_admission(WireCursor& cursor) {
  AdmissionFields a;
  a.first = KQ_TRY(read_wire_u64(cursor));
  a.identity_1 = KQ_TRY(read_wire_identity(cursor));
  a.identity_2 = KQ_TRY(read_wire_identity(cursor));
  a.second = KQ_TRY(read_wire_u64(cursor));
  a.selector = KQ_TRY(read_wire_u16(cursor));
  if (a.first == 0 || a.second == 0 || a.selector < 1 || a.selector > 5)
    return decode_failure("household admission");
  return a;
}

bool member_fits_welcome(const UnitScope& scope, std::uint64_t tail_word_3, const WelcomeScope& welcome) {
  return scope.words[0] == welcome.words[2] && scope.words[4] == welcome.words[0] &&
         tail_word_3 == welcome.words[3];
}

// Welcome words 1 and 6 and the interest's items take no part in this comparison.
bool scope_opens_welcome(const UnitScope& scope, const WelcomeScope& welcome, const Interest& interest) {
  const auto& s = scope.words;
  const auto& w = welcome.words;
  return s[0] == w[2] && s[4] == w[0] && s[1] == w[3] && s[2] == w[4] && s[3] == w[5] &&
         interest.first == s[5] && interest.second == 1;
}

namespace {

// Member `i` against the members before it and the welcome scope.
Status check_welcome_member(const HouseholdWelcome& w, std::size_t i) {
  const HouseholdBaseline& member = w.members[i];
  // Looks only at earlier members, so it works while the list is still being filled. For i = 0 the
  // loop does nothing; i = 1 covers the one pair.
  for (std::size_t j = 0; j < i; ++j)
    if (w.members[j].scope.words[2] == member.scope.words[2] ||
        w.members[j].scope.words[9] == member.scope.words[9])
      return decode_failure("household welcome scopes");
  if (!member_fits_welcome(member.scope, member.tail_word_3, w.welcome))
    return decode_failure("household welcome scopes");
  return ok();
}

// Reads members 0 and 1 directly, so the list must already hold two.
Status check_welcome_membership(const HouseholdWelcome& w) {
  const auto& ws = w.welcome.words;
  // Words 3 and 4 are not listed because they are tied to member values: word 3 equals a member's
  // tail_word_3 and word 4 a member's scope word 2, both non-zero in a checked baseline.
  if (ws[0] == 0 || ws[1] == 0 || ws[2] == 0 || ws[5] == 0 || ws[6] == 0)
    return decode_failure("welcome original membership");
  if (w.members[0].scope.words[2] != ws[4] && w.members[1].scope.words[2] != ws[4])
    return decode_failure("welcome original membership");
  return ok();
}

}  // namespace

// Does not rerun check_household_baseline on the members; it covers only how they relate to each
// other and to the welcome.
Status check_household_welcome(const HouseholdWelcome& w) {
  for (std::size_t i = 0; i < w.members.size(); ++i) KQ_TRY(check_welcome_member(w, i));
  return check_welcome_membership(w);
}

Result<HouseholdWelcome> decode_household_welcome(WireCursor& cursor) {
  HouseholdWelcome w;
  w.welcome = KQ_TRY(read_welcome_scope(cursor));
  w.identity = KQ_TRY(read_wire_identity(cursor));
  if (KQ_TRY(read_wire_u8(cursor)) != 2) return decode_failure("household welcome count");
  for (std::size_t i = 0; i < 2; ++i) {
    w.members.push_back(KQ_TRY(decode_household_baseline(cursor)));
    // Checked straight after its read, so a first member that does not fit is refused before any
    // byte of the second is read.
    KQ_TRY(check_welcome_member(w, i));
  }
  KQ_TRY(check_welcome_membership(w));
  return w;
}

Status encode_household_welcome(Bytes& out, const HouseholdWelcome& w) {
  if (w.members.size() != 2) return decode_failure("household welcome count");
  write_welcome_scope(out, w.welcome);
  out.insert(out.end(), w.identity.begin(), w.identity.end());
  out.push_back(2);
  for (const HouseholdBaseline& member : w.members) KQ_TRY(encode_household_baseline(out, member));
  return ok();
}

Status check_interest(const Interest& interest) {
  bool valid = interest.first != 0 && interest.second != 0 && interest.items.size() <= kInterestItemBound;
  for (std::uint64_t item : interest.items) valid = valid && (item == 1 || item == 2);
  // The strict comparison refuses both [2, 1] and [1, 1], which leaves [1, 2] as the only pair.
  if (interest.items.size() == 2) valid = valid && interest.items[0] < interest.items[1];
  if (!valid) return decode_failure("interest scope");
  return ok();
}

Result<Interest> decode_interest(WireCursor& cursor) {
  Interest interest;
  interest.first = KQ_TRY(read_wire_u64(cursor));
  interest.second = KQ_TRY(read_wire_u64(cursor));
  const std::uint8_t count = KQ_TRY(read_wire_u8(cursor));
  // Refused before any item is read, so a count of 3 gets this text even if no items follow.
  if (count > kInterestItemBound) return decode_failure("interest count");
  interest.items = KQ_TRY(collect_list(cursor, count, decode_u64_element));
  KQ_TRY(check_interest(interest));
  return interest;
}

Status encode_interest(Bytes& out, const Interest& interest) {
  write_wire_u64(out, interest.first);
  write_wire_u64(out, interest.second);
  KQ_TRY(encode_count_u8(out, interest.items.size(), kInterestItemBound, "interest count"));
  for (std::uint64_t item : interest.items) write_wire_u64(out, item);
  return ok();
}

}  // namespace kq::protocol
