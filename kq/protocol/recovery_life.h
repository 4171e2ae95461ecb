// The recovery life command (kind 13): an acting life, always carried in the physical life
// envelope, recovers by revival, retrieval or loan; its terminal repeats the operands and adds an
// outcome whose mutation words take the verb's shape. Also the recovery reason byte (0 to 18)
// that the recovery pages read.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/body_identity.h"
#include "kq/protocol/command_head.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

inline constexpr std::uint16_t kRecoveryLifeCommandKind = 13;
// The one temple of the recovery terms.
inline constexpr std::uint16_t kRecoveryTemple = 1;

struct RecoveryCaller {
  std::uint64_t caller1 = 0, caller2 = 0, caller3 = 0, caller4 = 0;  // non-zero
  friend bool operator==(const RecoveryCaller&, const RecoveryCaller&) = default;
};

struct RevivalOperands {
  std::optional<RecoveryCaller> caller;  // caller1 differs from principal word 3
  std::uint16_t temple = kRecoveryTemple;
  friend bool operator==(const RevivalOperands&, const RevivalOperands&) = default;
};

struct RetrievalOperands {
  BodyIdentity body;
  std::uint8_t retrieval_index = 1;  // 1 or 2
  std::uint64_t retrieval1 = 0;      // non-zero
  std::uint64_t retrieval2 = 0, retrieval3 = 0;
  std::uint64_t retrieval4 = 0, retrieval5 = 0;  // non-zero
  std::uint32_t retrieval6 = 0;
  friend bool operator==(const RetrievalOperands&, const RetrievalOperands&) = default;
};

struct LoanOperands {
  std::uint64_t loan1 = 0, loan2 = 0;
  std::uint16_t temple = kRecoveryTemple;
  friend bool operator==(const LoanOperands&, const LoanOperands&) = default;
};

// The verb is the alternative's index: revival 0, retrieval 1, loan 2.
using RecoveryVerbOperands = std::variant<RevivalOperands, RetrievalOperands, LoanOperands>;

struct RecoveryOriginal {
  std::optional<std::uint64_t> life;  // always absent; the acting life stands outside
  CommandPrincipal principal;
  RecoveryVerbOperands operands;
  friend bool operator==(const RecoveryOriginal&, const RecoveryOriginal&) = default;
};

struct RecoveryLifeOriginal {
  std::uint64_t acting_life = 0;  // non-zero
  RecoveryOriginal original;
  friend bool operator==(const RecoveryLifeOriginal&, const RecoveryLifeOriginal&) = default;
};

struct RevivalMutation {
  std::uint64_t next_life = 0, mutation2 = 0, mutation3 = 0;
  std::uint8_t revival_index = 0;
  friend bool operator==(const RevivalMutation&, const RevivalMutation&) = default;
};

struct RetrievalMutation {
  std::uint64_t mutation1 = 0, mutation2 = 0;
  friend bool operator==(const RetrievalMutation&, const RetrievalMutation&) = default;
};

struct LoanMutation {
  std::uint64_t mutation1 = 0, mutation2 = 0, mutation3 = 0;
  friend bool operator==(const LoanMutation&, const LoanMutation&) = default;
};

// Its alternative must match the verb's.
using RecoveryMutation = std::variant<RevivalMutation, RetrievalMutation, LoanMutation>;

struct RecoveryOutcome {
  std::uint8_t status = 0;  // 0 accepted, 1 refused
  std::uint8_t reason = 0;  // 0 to 18; 0 exactly when accepted
  std::uint64_t value = 0;  // non-zero
  std::uint64_t outcome_word = 0;
  RecoveryMutation mutation;
  friend bool operator==(const RecoveryOutcome&, const RecoveryOutcome&) = default;
};

struct RecoveryResult {
  std::uint64_t acting_life = 0;
  RecoveryOriginal original;
  RecoveryOutcome outcome;
  friend bool operator==(const RecoveryResult&, const RecoveryResult&) = default;
};

Status check_recovery_original(const RecoveryOriginal& original);
Result<RecoveryOriginal> decode_recovery_original(WireCursor& cursor);
Status encode_recovery_original(Bytes& out, const RecoveryOriginal& original);

Status check_recovery_outcome(const RecoveryOriginal& original, const RecoveryOutcome& outcome);

// "recovery life codec", "recovery acting life" and the operands' texts.
Result<RecoveryLifeOriginal> decode_recovery_life_original(WireCursor& cursor);
Status encode_recovery_life_original(Bytes& out, const RecoveryLifeOriginal& original);

// "recovery result codec", "recovery result life", "recovery result life advance" and the
// outcome's texts. The encoder checks everything before it appends anything.
Result<RecoveryResult> decode_recovery_result(WireCursor& cursor);
Status encode_recovery_result(Bytes& out, const RecoveryResult& result);

// A byte up to 18, else "recovery reason".
Result<std::uint8_t> decode_recovery_reason(std::uint8_t byte);

}  // namespace kq::protocol
