// Arrival facts: how an arrival came about, a status and, for the automatic arrival (status 5),
// the provenance that the notice deed ties to its own words.
#pragma once

#include <cstdint>
#include <optional>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

struct AutomaticArrivalProvenance {
  std::uint64_t word_a = 0, word_b = 0, word_c = 0, word_d = 0, word_e = 0, word_f = 0;
  std::uint64_t word_g = 0;  // free
  Identity identity_a{};
  Identity identity_b{};
  friend bool operator==(const AutomaticArrivalProvenance&,
                         const AutomaticArrivalProvenance&) = default;
};

struct ArrivalFacts {
  std::uint8_t status = 0;  // 0 to 5
  std::optional<AutomaticArrivalProvenance> provenance;  // exactly with status 5
  friend bool operator==(const ArrivalFacts&, const ArrivalFacts&) = default;
};

Result<ArrivalFacts> decode_arrival_facts(WireCursor& cursor);  // "arrival status"
Result<AutomaticArrivalProvenance> decode_automatic_arrival_provenance(WireCursor& cursor);
Status check_automatic_arrival_provenance(const AutomaticArrivalProvenance& provenance);
Status encode_automatic_arrival_provenance(Bytes& out, const AutomaticArrivalProvenance& provenance);
// "arrival facts shape", "automatic arrival provenance", "arrival facts provenance".
Status check_arrival_facts(const ArrivalFacts& facts, std::uint64_t expected_word,
                           std::uint64_t first_bound, std::uint64_t second_bound);

}  // namespace kq::protocol
