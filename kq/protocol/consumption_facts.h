// The consumption facts of a combat private set: what a body is consuming and the facts around
// it (an eating, a reserve, fishing, needs and a plot, each optional) under a revision and a
// clock. The decoder judges each section as it reads it; the encoder writes any record.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/food_lots.h"
#include "kq/protocol/reserve_identities.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

struct EatingFacts {
  WordPair original;  // both words non-zero
  std::uint64_t word_a = 0, word_b = 0;
  std::uint16_t progress = 0, goal = 0;
  bool consumption = false;
  friend bool operator==(const EatingFacts&, const EatingFacts&) = default;
};

struct ReserveFacts {
  WordPair original;
  std::uint32_t amount_a = 0, amount_b = 0;
  std::uint64_t reserve_word = 0;
  friend bool operator==(const ReserveFacts&, const ReserveFacts&) = default;
};

struct FishingFacts {
  std::uint8_t kind = 0, count = 0, limit = 0;
  std::uint64_t open_word = 0;  // 0 exactly when count equals limit
  friend bool operator==(const FishingFacts&, const FishingFacts&) = default;
};

struct NeedsFacts {
  std::uint64_t tick_a = 0, tick_b = 0, tick_c = 0, tick_d = 0;
  friend bool operator==(const NeedsFacts&, const NeedsFacts&) = default;
};

struct PlotFacts {
  std::uint8_t plot = 1;  // 1 to 16
  std::uint8_t state = 0;  // 0 to 2
  std::uint64_t tick = 0;
  friend bool operator==(const PlotFacts&, const PlotFacts&) = default;
};

struct ConsumptionFacts {
  std::uint64_t revision = 0;  // non-zero
  std::uint64_t clock = 0;
  std::optional<EatingFacts> eating;
  std::optional<ReserveFacts> reserve;
  std::optional<FishingFacts> fishing;
  std::optional<NeedsFacts> needs;
  std::optional<PlotFacts> plot;
  friend bool operator==(const ConsumptionFacts&, const ConsumptionFacts&) = default;
};

// `pairs` are the (item, owner) pairs an eating without a goal may name. Refusals:
// "consumption presence", "eating original", "eating progress", "reserve original", "reserve
// facts", "fishing facts", "needs facts", "plot facts", "consumption revision" and those of the
// reserve original identity.
Result<std::optional<ConsumptionFacts>> decode_consumption_facts(WireCursor& cursor,
                                                                 std::span<const ItemOwner> pairs);
void encode_consumption_facts(Bytes& out, const std::optional<ConsumptionFacts>& facts);

}  // namespace kq::protocol
