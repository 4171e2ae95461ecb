// The household messages that admit and welcome: the admission (tag 20, one body behind five
// selectors), the baseline that describes one member (tag 22), the household welcome of two
// members (tag 21) and the interest (tag 38), which also closes the participant and combat
// welcomes.
#pragma once

#include <cstdint>
#include <vector>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/command_codecs.h"
#include "kq/protocol/operations.h"
#include "kq/protocol/pose.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

struct HouseholdBaseline {  // tag 22
  UnitScope scope;  // words 2, 3, 5 to 10 non-zero; word 1 equals tail_word_3
  Pose pose;        // with its off-ground tail
  std::uint64_t head_word_1 = 0;  // non-zero
  std::uint64_t head_word_2 = 0;
  Identity identity{};
  EquipmentView equipment;
  std::uint64_t tail_word_1 = 0;  // not all ones
  std::uint64_t tail_word_2 = 0;  // non-zero
  std::uint64_t tail_word_3 = 0;  // non-zero
  GrantFlags grant;
  std::uint64_t last_word = 0;
  OrderState order_state;
  friend bool operator==(const HouseholdBaseline&, const HouseholdBaseline&) = default;
};

// The body of tag 20; the selector (1 to 5) is the type's.
template <int Selector>
struct HouseholdAdmission {
  static constexpr std::uint16_t kSelector = Selector;
  std::uint64_t first = 0;  // non-zero
  Identity identity_1{};
  Identity identity_2{};
  std::uint64_t second = 0;  // non-zero
  friend bool operator==(const HouseholdAdmission&, const HouseholdAdmission&) = default;
};

using AdmissionSelector1 = HouseholdAdmission<1>;
using AdmissionSelector2 = HouseholdAdmission<2>;
using AdmissionSelector3 = HouseholdAdmission<3>;
using AdmissionSelector4 = HouseholdAdmission<4>;
using AdmissionSelector5 = HouseholdAdmission<5>;

struct HouseholdWelcome {  // tag 21
  WelcomeScope welcome;
  Identity identity{};
  std::vector<HouseholdBaseline> members;  // exactly two
  friend bool operator==(const HouseholdWelcome&, const HouseholdWelcome&) = default;
};

struct Interest {  // tag 38
  std::uint64_t first = 0, second = 0;  // non-zero
  std::vector<std::uint64_t> items;     // [], [1], [2] or [1, 2]
  friend bool operator==(const Interest&, const Interest&) = default;
};

// The rules a read baseline must keep: "household baseline kernel", "household baseline scope".
Status check_household_baseline(const HouseholdBaseline& baseline);
// Its own texts and those of the check.
Result<HouseholdBaseline> decode_household_baseline(WireCursor& cursor);
// Refuses only an equipment view past its bound.
Status encode_household_baseline(Bytes& out, const HouseholdBaseline& baseline);

// The baseline's fields before its equipment view (scope, pose and tail, head words, identity)
// and after it (tail words, grant byte, last word, order state); the workday baseline puts its
// inventory between the same two runs.
Result<HouseholdBaseline> decode_baseline_head(WireCursor& cursor);
Status decode_baseline_tail(WireCursor& cursor, HouseholdBaseline& baseline);
void encode_baseline_head(Bytes& out, const HouseholdBaseline& baseline);
void encode_baseline_tail(Bytes& out, const HouseholdBaseline& baseline);

// A member's scope words 0 and 4 and its tail word 3 against the welcome scope.
bool member_fits_welcome(const UnitScope& scope, std::uint64_t tail_word_3, const WelcomeScope& welcome);

// The welcome scope and interest that one member's scope opens, in the welcomes closed by an
// interest: welcome words 2, 0, 3, 4, 5 are its words 0, 4, 1, 2, 3; the interest's first word
// is its word 5 and its second word 1. The interest's items are the caller's.
bool scope_opens_welcome(const UnitScope& scope, const WelcomeScope& welcome, const Interest& interest);

// The admission's fields with the selector it names; "household admission" for a zero word or
// a selector outside 1 to 5. The frame dispatcher turns the selector into its variant.
struct AdmissionFields {
  std::uint64_t first = 0;
  Identity identity_1{}, identity_2{};
  std::uint64_t second = 0;
  std::uint16_t selector = 0;
};
Result<AdmissionFields> decode_household_admission(WireCursor& cursor);
template <int Selector>
void encode_household_admission(Bytes& out, const HouseholdAdmission<Selector>& admission) {
  write_wire_u64(out, admission.first);
  out.insert(out.end(), admission.identity_1.begin(), admission.identity_1.end());
  out.insert(out.end(), admission.identity_2.begin(), admission.identity_2.end());
  write_wire_u64(out, admission.second);
  write_wire_u16(out, HouseholdAdmission<Selector>::kSelector);
}

// The rules of two read members against each other and the welcome scope, member by member:
// "household welcome scopes", then "welcome original membership".
Status check_household_welcome(const HouseholdWelcome& welcome);
// "household welcome count", each member's own texts, then those of the check.
Result<HouseholdWelcome> decode_household_welcome(WireCursor& cursor);
// Refuses a member list other than two ("household welcome count"): the count is fixed.
Status encode_household_welcome(Bytes& out, const HouseholdWelcome& welcome);

Status check_interest(const Interest& interest);  // "interest scope"
Result<Interest> decode_interest(WireCursor& cursor);  // "interest count"
// Refuses more than two items ("interest count").
Status encode_interest(Bytes& out, const Interest& interest);

}  // namespace kq::protocol
