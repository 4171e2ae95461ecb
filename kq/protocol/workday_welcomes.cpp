/*
 * Decodes and encodes the two welcomes built from workday baselines. Both start with a welcome
 * scope, an identity and a count byte that has one permitted value, tested before any member is
 * read. Each member passes its own baseline rules first; the rules that join members to the
 * welcome are applied afterwards.
 */
#include "kq/protocol/workday_welcomes.h"

#include "kq/base/decode.h"

namespace kq::protocol {
namespace {

// The household welcome that the members' household parts form, held to every rule of that
// welcome (each part already keeps the household baseline's own).
Status check_nested_household_welcome(const WorkdayWelcome& w) {
  // Built from copies of the members' household parts, so the welcome being decoded is not
  // changed.
  HouseholdWelcome nested{w.welcome, w.identity, {}};
  for (const WorkdayBaseline& member : w.members) nested.members.push_back(member.household);
  return check_household_welcome(nested);
}

}  // namespace

Result<WorkdayWelcome> decode_workday_welcome(WireCursor& cursor) {
  WorkdayWelcome w;
  w.welcome = KQ_TRY(read_welcome_scope(cursor));
  w.identity = KQ_TRY(read_wire_identity(cursor));
  if (KQ_TRY(read_wire_u8(cursor)) != 2) return decode_failure("workday welcome count");
  for (int i = 0; i < 2; ++i) w.members.push_back(KQ_TRY(decode_workday_baseline(cursor)));
  KQ_TRY(check_nested_household_welcome(w));
  return w;
}

Status encode_workday_welcome(Bytes& out, const WorkdayWelcome& w) {
  // Tested before any write, and it makes the constant count byte below true.
  if (w.members.size() != 2) return decode_failure("workday welcome count");
  write_welcome_scope(out, w.welcome);
  out.insert(out.end(), w.identity.begin(), w.identity.end());
  out.push_back(2);
  for (const WorkdayBaseline& member : w.members) KQ_TRY(encode_workday_baseline(out, member));
  return ok();
}

Result<ParticipantWelcome> decode_participant_welcome(WireCursor& cursor) {
  ParticipantWelcome p;
  p.welcome = KQ_TRY(read_welcome_scope(cursor));
  p.identity = KQ_TRY(read_wire_identity(cursor));
  if (KQ_TRY(read_wire_u8(cursor)) != 1) return decode_failure("participant welcome count");
  p.member = KQ_TRY(decode_workday_baseline(cursor));
  p.interest = KQ_TRY(decode_interest(cursor));
  const UnitScope& scope = p.member.household.scope;
  // The size is tested before the first item is touched, so an empty interest is refused without
  // indexing it. The single item must equal the member's scope word 7: with word 7 at 2, the
  // interest must be exactly {2}.
  if (!scope_opens_welcome(scope, p.welcome, p.interest) || p.interest.items.size() != 1 ||
      p.interest.items[0] != scope.words[7])
    return decode_failure("participant welcome scope");
  return p;
}

Status encode_participant_welcome(Bytes& out, const ParticipantWelcome& p) {
  write_welcome_scope(out, p.welcome);
  out.insert(out.end(), p.identity.begin(), p.identity.end());
  out.push_back(1);
  KQ_TRY(encode_workday_baseline(out, p.member));
  return encode_interest(out, p.interest);
}

}  // namespace kq::protocol
