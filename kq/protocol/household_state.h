// The short household messages with fixed layouts: the three pending states (activity,
// collection and recovery pending), the retired proof, the diagnostic discriminator, and the
// three messages without rules of their own (three words and an identity; a scope and a byte;
// a scope alone).
#pragma once

#include <cstdint>
#include <optional>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

struct PendingState {
  std::uint64_t pending_word_1 = 0;
  std::uint64_t unit = 0;  // a player-side unit
  std::uint64_t pending_word_2 = 0;
  Identity identity{};
  std::uint8_t state = 0;
  std::uint64_t pending_word_3 = 0;
  std::uint64_t pending_word_4 = 0;
  friend bool operator==(const PendingState&, const PendingState&) = default;
};

// One type per message, so that each is its own RealmMessage variant.
struct ActivityPending : PendingState {};    // tag 33, state exactly 1
struct CollectionPending : PendingState {};  // tag 56, state 0 to 5
struct RecoveryPending : PendingState {};    // tag 59, state 1 to 4

struct RetiredProof {  // tag 29
  std::uint64_t proof_word_1 = 0, proof_word_2 = 0;
  std::uint64_t range_first = 1, range_last = 1;
  std::uint64_t proof_word_3 = 0;
  friend bool operator==(const RetiredProof&, const RetiredProof&) = default;
};

struct DiscriminatorDetail {
  std::uint8_t byte = 0;
  std::uint64_t word_1 = 0, word_2 = 0;
  std::uint32_t value = 0;
  friend bool operator==(const DiscriminatorDetail&, const DiscriminatorDetail&) = default;
};

struct DiagnosticDiscriminator {  // tag 31
  std::uint64_t word_1 = 0, word_2 = 0, word_3 = 0;
  std::optional<DiscriminatorDetail> detail;
  friend bool operator==(const DiagnosticDiscriminator&, const DiagnosticDiscriminator&) = default;
};

struct WordTripleIdentity {  // tag 25
  std::uint64_t triple_word_1 = 0, triple_word_2 = 0, triple_word_3 = 0;
  Identity identity{};
  friend bool operator==(const WordTripleIdentity&, const WordTripleIdentity&) = default;
};

struct ScopeByte {  // tag 27
  UnitScope scope;
  std::uint8_t scope_byte = 0;
  friend bool operator==(const ScopeByte&, const ScopeByte&) = default;
};

struct ScopeOnly {  // tag 28
  UnitScope scope;
  friend bool operator==(const ScopeOnly&, const ScopeOnly&) = default;
};

Result<ActivityPending> decode_activity_pending(WireCursor& cursor);      // "activity pending"
Result<CollectionPending> decode_collection_pending(WireCursor& cursor);  // "collection pending"
Result<RecoveryPending> decode_recovery_pending(WireCursor& cursor);      // "recovery pending"
void encode_pending_state(Bytes& out, const PendingState& state);

Result<RetiredProof> decode_retired_proof(WireCursor& cursor);  // "retired proof"
void encode_retired_proof(Bytes& out, const RetiredProof& proof);
// "diagnostic discriminator", "diagnostic scope".
Result<DiagnosticDiscriminator> decode_diagnostic_discriminator(WireCursor& cursor);
void encode_diagnostic_discriminator(Bytes& out, const DiagnosticDiscriminator& message);
Result<WordTripleIdentity> decode_word_triple_identity(WireCursor& cursor);
void encode_word_triple_identity(Bytes& out, const WordTripleIdentity& message);
Result<ScopeByte> decode_scope_byte(WireCursor& cursor);
void encode_scope_byte(Bytes& out, const ScopeByte& message);
Result<ScopeOnly> decode_scope_only(WireCursor& cursor);
void encode_scope_only(Bytes& out, const ScopeOnly& message);

}  // namespace kq::protocol
