/*
 * Reads, checks and writes a combat welcome: a welcome scope, an identity, one or two private sets
 * and an interest list. Decoding collects all parts first and then runs the cross-checks, because
 * the last of them compares the members with the interest that follows them on the wire.
 */
#include "kq/protocol/combat_welcome.h"

#include <algorithm>

#include "kq/base/decode.h"

namespace kq::protocol {
namespace {

constexpr std::size_t kMemberBound = 2;

Status check_group(const std::vector<CombatPrivateSet>& members) {
  const auto failure = [] { return decode_failure("combat welcome group scope"); };
  // Needs at least one member; check_combat_welcome tests the count before calling this.
  const CombatPrivateSet& first = members.front();
  std::uint64_t previous_unit = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const auto& m = members[i];
    const auto& w = m.scope.words;
    const auto& f = first.scope.words;
    // Starting from 0, this refuses a zero word as well as members that repeat or descend.
    if (w[2] <= previous_unit) return failure();
    for (std::size_t j = 0; j < i; ++j)
      if (members[j].scope.words[9] == w[9]) return failure();
    if (w[0] != f[0] || w[1] != f[1] || w[4] != f[4] || w[5] != f[5]) return failure();
    if (m.identity != first.identity || m.pose_word != first.pose_word) return failure();
    previous_unit = w[2];
  }
  return ok();
}

Status check_scope(const CombatWelcome& welcome) {
  const auto failure = [] { return decode_failure("combat welcome scope"); };
  if (!scope_opens_welcome(welcome.members.front().scope, welcome.welcome, welcome.interest))
    return failure();
  std::vector<std::uint64_t> groups;
  for (const CombatPrivateSet& m : welcome.members) groups.push_back(m.scope.words[7]);
  std::sort(groups.begin(), groups.end());
  groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
  // The items must equal the sorted, distinct group words exactly. Two members that both carry 4
  // require the single item 4; a list of 4 and 4 is refused.
  if (groups != welcome.interest.items) return failure();
  return ok();
}

}  // namespace

Status check_combat_welcome(const CombatWelcome& welcome) {
  if (welcome.members.empty() || welcome.members.size() > kMemberBound)
    return decode_failure("combat welcome count");
  KQ_TRY(check_group(welcome.members));
  return check_scope(welcome);
}

Result<CombatWelcome> decode_combat_welcome(WireCursor& cursor) {
  CombatWelcome welcome;
  welcome.welcome = KQ_TRY(read_welcome_scope(cursor));
  welcome.identity = KQ_TRY(read_wire_identity(cursor));
  const std::uint8_t count = KQ_TRY(read_wire_u8(cursor));
  // Refused before any member is decoded.
  if (count < 1 || count > kMemberBound) return decode_failure("combat welcome count");
  for (std::uint8_t i = 0; i < count; ++i)
    welcome.members.push_back(KQ_TRY(decode_combat_private(cursor)));
  welcome.interest = KQ_TRY(decode_interest(cursor));
  KQ_TRY(check_combat_welcome(welcome));
  return welcome;
}

Status encode_combat_welcome(Bytes& out, const CombatWelcome& welcome) {
  // Tested before anything is appended, so this refusal leaves the output unchanged, and the size
  // fits the count byte.
  if (welcome.members.empty() || welcome.members.size() > kMemberBound)
    return decode_failure("combat welcome count");
  write_welcome_scope(out, welcome.welcome);
  out.insert(out.end(), welcome.identity.begin(), welcome.identity.end());
  out.push_back(static_cast<std::uint8_t>(welcome.members.size()));
  for (const CombatPrivateSet& member : welcome.members) KQ_TRY(encode_combat_private(out, member));
  return encode_interest(out, welcome.interest);
}

}  // namespace kq::protocol
