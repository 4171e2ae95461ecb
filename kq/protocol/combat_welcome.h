// The combat welcome (tag 54): the welcome scope and identity of a combat scene, one or two
// combat private sets of the members it welcomes, and the interest that closes it. The members
// share their scope's group words, their identity and their pose word; their units ascend.
#pragma once

#include <vector>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/combat_private.h"
#include "kq/protocol/household_welcomes.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

struct CombatWelcome {
  WelcomeScope welcome;
  Identity identity{};
  std::vector<CombatPrivateSet> members;  // one or two
  Interest interest;
  friend bool operator==(const CombatWelcome&, const CombatWelcome&) = default;
};

// "combat welcome count", "combat welcome group scope", "combat welcome scope".
Status check_combat_welcome(const CombatWelcome& welcome);
Result<CombatWelcome> decode_combat_welcome(WireCursor& cursor);
// Refuses a member count other than one or two ("combat welcome count") and passes on the
// refusals of the member and interest encoders.
Status encode_combat_welcome(Bytes& out, const CombatWelcome& welcome);

}  // namespace kq::protocol
