// The combat public set (the body of tag 42 behind its two scoped identity words): the view of
// a combat scene that every participant may see. Its actors with their placement, heading,
// wrist item, combat facts and public activity; the doors of the scene; the service quotes on
// offer; the calendar disclosure; the public plots and the public tables.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/combat_facts.h"
#include "kq/protocol/food_lots.h"
#include "kq/protocol/list_elements.h"
#include "kq/protocol/public_definition.h"
#include "kq/protocol/reserve_identities.h"
#include "kq/protocol/table_messages.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

// One byte: the class in bits 7 to 5, the value in bits 4 to 0.
struct PublicActivity {
  std::uint8_t activity_class = 0;  // 0 to 7
  std::uint8_t value = 0;           // 0 to 31
  friend bool operator==(const PublicActivity&, const PublicActivity&) = default;
};

struct CombatPublicActor {
  std::uint64_t unit = 0;  // 1 to 28 or 2^32, once per set
  std::uint64_t first_word = 0, second_word = 0;  // non-zero
  std::uint64_t third_word = 0;
  std::uint32_t place_a = 0, place_b = 0, place_c = 0;
  PublicHeading heading;
  std::uint64_t fourth_word = 0;
  std::optional<std::uint8_t> wrists;  // 0 or 1; 0xFFFF on the wire when absent
  CombatFacts combat;
  std::uint8_t first_byte = 0, second_byte = 0;
  std::uint16_t half = 0;
  std::uint64_t fifth_word = 0;
  PublicActivity activity;
  // Copies of the set's fields, not written per actor.
  std::uint64_t projection_index = 0, third_scope = 0;
  friend bool operator==(const CombatPublicActor&, const CombatPublicActor&) = default;
};

struct CombatDoor {  // 11 bytes
  std::uint16_t door = 0;  // 1 to 15, once per set
  std::uint64_t word = 0;  // non-zero
  std::uint8_t pose = 0;   // 0 or 1
  friend bool operator==(const CombatDoor&, const CombatDoor&) = default;
};

struct CombatPublicSet {
  std::uint64_t projection_index = 1;  // 1 or 2
  std::uint64_t first_scope = 0, second_scope = 0, third_scope = 0, fourth_scope = 0;  // non-zero
  std::uint64_t clock = 0;
  std::uint8_t ordinal = 0, ordinal_count = 1;  // ordinal below the count, count 1 to 8
  std::vector<CombatPublicActor> actors;        // at most 29
  std::vector<CombatDoor> doors;                // at most 15
  std::vector<ServiceQuote> service_quotes;     // at most 5
  std::optional<CalendarDisclosure> calendar_disclosure;
  std::vector<PublicPlot> public_plots;  // at most 16
  std::vector<PublicTable> public_tables;
  friend bool operator==(const CombatPublicSet&, const CombatPublicSet&) = default;
};

// Tag 42: two non-zero scoped identity words, then the set.
struct CombatPublicMessage {
  std::uint64_t scoped_word_a = 0, scoped_word_b = 0;
  CombatPublicSet set;
  friend bool operator==(const CombatPublicMessage&, const CombatPublicMessage&) = default;
};

// At most five quotes, strictly ascending by (unit, offer), each with a non-zero offer and
// value, a grade of at most 3, and a unit whose actor has combat role 1; else "service quote
// scope/order".
Status check_service_quotes(std::span<const ServiceQuote> quotes,
                            std::span<const CombatPublicActor> actors);

Result<PublicActivity> decode_public_activity(std::uint8_t byte);  // "public activity"
// Whether the activity's class admits the role of the actor's combat facts.
bool check_public_activity(const CombatPublicActor& actor);

Result<CombatPublicSet> decode_combat_public(WireCursor& cursor);
// Refuses an actor whose combat facts fail their motion context with "validated readiness
// context", and lists longer than the decoder's bounds with the decoder's count refusal.
Status encode_combat_public(Bytes& out, const CombatPublicSet& set);

// "combat scoped public identity" when either word is zero.
Result<CombatPublicMessage> decode_combat_public_message(WireCursor& cursor);
Status encode_combat_public_message(Bytes& out, const CombatPublicMessage& message);

}  // namespace kq::protocol
