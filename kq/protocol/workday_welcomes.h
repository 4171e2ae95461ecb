// The welcomes whose members are workday baselines: the workday welcome of a household at work
// (tag 34), proved by the household welcome that its members' household parts form, and the
// participant welcome of one member (tag 37), closed by an interest.
#pragma once

#include <vector>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/household_welcomes.h"
#include "kq/protocol/workday_records.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

struct WorkdayWelcome {  // tag 34
  WelcomeScope welcome;
  Identity identity{};
  std::vector<WorkdayBaseline> members;  // exactly two
  friend bool operator==(const WorkdayWelcome&, const WorkdayWelcome&) = default;
};

struct ParticipantWelcome {  // tag 37
  WelcomeScope welcome;
  Identity identity{};
  WorkdayBaseline member;
  Interest interest;
  friend bool operator==(const ParticipantWelcome&, const ParticipantWelcome&) = default;
};

// "workday welcome count", then every text of the household welcome its members form.
Result<WorkdayWelcome> decode_workday_welcome(WireCursor& cursor);
Status encode_workday_welcome(Bytes& out, const WorkdayWelcome& welcome);

// "participant welcome count", "participant welcome scope".
Result<ParticipantWelcome> decode_participant_welcome(WireCursor& cursor);
Status encode_participant_welcome(Bytes& out, const ParticipantWelcome& welcome);

}  // namespace kq::protocol
