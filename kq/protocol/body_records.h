// The records that describe a body awaiting recovery: how it looks where it lies (the body
// appearance), the items it holds (item facts, with an optional food lot) and the evidence of
// its history. The body appearance and the history evidence share a projection identity: a
// player-side body unit, a non-zero projection word, a projection index of 1 or 2, three place
// words and a heading below 360000.
#pragma once

#include <cstdint>
#include <optional>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/body_identity.h"
#include "kq/protocol/defeat.h"
#include "kq/protocol/food_lots.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

struct BodyAppearance {
  BodyIdentity body;
  std::uint64_t projection_index = 1;  // 1 or 2
  std::uint64_t appearance_first = 0, appearance_second = 0;  // non-zero
  std::uint32_t place_a = 0, place_b = 0, place_c = 0;
  std::uint64_t projection_word = 0;  // non-zero
  std::uint32_t heading = 0;          // millidegrees
  std::optional<std::uint8_t> worn;     // 0 or 1; byte 0 absent, else value + 1
  std::optional<std::uint16_t> weapon;  // 0 to 255; 65535 absent
  friend bool operator==(const BodyAppearance&, const BodyAppearance&) = default;
};

// A body appearance as a recovery page shows it, with the defeat that left the body there; on
// the wire the appearance is followed by the optional defeat slot.
struct RecoveryVisibleAppearance {
  BodyAppearance appearance;
  std::optional<Defeat> defeat;
  friend bool operator==(const RecoveryVisibleAppearance&,
                         const RecoveryVisibleAppearance&) = default;
};

struct RecoveryItemFacts {
  std::uint64_t key = 0;         // non-zero
  std::uint16_t definition = 0;  // below 256
  std::uint64_t value = 0;       // non-zero
  std::uint8_t variant = 0;      // 0 to 2
  std::uint32_t count = 0;       // non-zero; 1 unless variant is 0
  std::optional<FoodLot> food_lot;  // only with variant 0, for the good `definition`
  friend bool operator==(const RecoveryItemFacts&, const RecoveryItemFacts&) = default;
};

struct RecoveryHistoryEvidence {
  BodyIdentity body;
  std::uint64_t projection_word = 0;   // non-zero
  std::uint64_t projection_index = 1;  // 1 or 2
  std::uint32_t place_a = 0, place_b = 0, place_c = 0;
  std::uint32_t heading = 0;
  std::uint64_t evidence_word = 0;  // above projection_word
  Identity evidence_identity{};     // not all zero
  friend bool operator==(const RecoveryHistoryEvidence&, const RecoveryHistoryEvidence&) = default;
};

// The appearance rules without a defeat, in order: "body identity", "recovery projection
// identity", "recovery visible appearance". A visible appearance that carries a defeat adds the
// defeat's own equipment check after these.
Status check_body_appearance(const BodyAppearance& appearance);
// Reads the wire form ("body worn appearance", "body weapon appearance" as the bytes are read),
// then check_body_appearance.
Result<BodyAppearance> decode_body_appearance(WireCursor& cursor);
// Checks before anything is appended.
Status encode_body_appearance(Bytes& out, const BodyAppearance& appearance);

// check_body_appearance, then with a defeat the defeat's equipment check, the worn appearance
// standing for the wearable and the weapon for the equipment.
Status check_recovery_visible_appearance(const RecoveryVisibleAppearance& visible);
// decode_body_appearance, the optional defeat slot, then the check again with the defeat.
Result<RecoveryVisibleAppearance> decode_recovery_visible_appearance(WireCursor& cursor);
// Checks before anything is appended.
Status encode_recovery_visible_appearance(Bytes& out, const RecoveryVisibleAppearance& visible);

// "recovery item facts", then the lot's "food lot shape".
Status check_recovery_item_facts(const RecoveryItemFacts& facts);
// "body item metadata" for a food lot presence byte other than 0 or 1.
Result<RecoveryItemFacts> decode_recovery_item_facts(WireCursor& cursor);
Status encode_recovery_item_facts(Bytes& out, const RecoveryItemFacts& facts);

// "body identity", "recovery projection identity", "recovery history evidence".
Status check_recovery_history_evidence(const RecoveryHistoryEvidence& evidence);
Result<RecoveryHistoryEvidence> decode_recovery_history_evidence(WireCursor& cursor);
Status encode_recovery_history_evidence(Bytes& out, const RecoveryHistoryEvidence& evidence);

}  // namespace kq::protocol
