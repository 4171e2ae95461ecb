// The collection command (kind 7): a principal collecting from a combat unit, with the outcome
// that its terminal appends; and the claim, an optional record of the combat private set that
// names a unit the same way.
#pragma once

#include <cstdint>
#include <optional>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/command_head.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

inline constexpr std::uint16_t kCollectionCommandKind = 7;

struct CollectionOriginal {
  std::optional<std::uint64_t> life;
  CommandPrincipal principal;
  std::uint64_t unit = 0;  // a combat unit
  std::uint64_t collection1 = 0, collection2 = 0, collection3 = 0;  // non-zero
  friend bool operator==(const CollectionOriginal&, const CollectionOriginal&) = default;
};

struct CollectionTerminal {
  CollectionOriginal original;
  std::uint8_t outcome = 0;  // 0 to 10; 0 accepted
  std::uint64_t value = 0;   // non-zero
  std::uint64_t result1 = 0, result2 = 0, result3 = 0, result4 = 0;
  std::uint32_t result_count = 0;
  friend bool operator==(const CollectionTerminal&, const CollectionTerminal&) = default;
};

struct Claim {
  std::uint64_t unit = 0;  // a combat unit
  std::uint64_t claim_word1 = 0, claim_word2 = 0;
  std::uint8_t kind = 0;    // 0 to 4; not 2 for the unit 2^32
  std::uint32_t count = 0;  // 1 for kind 0, else 0
  // Exactly for the unit 2^32 with kind 0.
  std::optional<std::uint8_t> good_definition;
  friend bool operator==(const Claim&, const Claim&) = default;
};

// "collection codec", "collection operands".
Result<CollectionOriginal> decode_collection_original(WireCursor& cursor);
void encode_collection_original(Bytes& out, const CollectionOriginal& original);

// The operands and the outcome tail ("collection outcome").
Result<CollectionTerminal> decode_collection_terminal(WireCursor& cursor);
void encode_collection_terminal(Bytes& out, const CollectionTerminal& terminal);

// "claim presence", "claim facts", "claim good definition".
Result<std::optional<Claim>> decode_claim(WireCursor& cursor);
// A missing definition where one belongs is written as 256, which the decoder refuses.
void encode_claim(Bytes& out, const std::optional<Claim>& claim);

}  // namespace kq::protocol
