// The recovery read page (tag 61): the answer to a recovery inspection. It repeats the
// inspection, says whether the read is disclosed (0), refused (1, 2) or its continuation reset
// (3), carries five page words (word 2 is the page clock) and a continuation identity, and for a
// disclosed read the rows of the inspection's mode. The encoder holds every disclosure, order
// and clock rule; the decoder reads the page and accepts it only when the encoder would send it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/body_records.h"
#include "kq/protocol/recovery_inspection.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

struct RecoveryStatusRow {
  UnitScope scope;
  std::uint64_t word_1 = 0;
  std::uint8_t state = 0;  // 0 to 3
  bool flag = false;
  std::uint8_t knowledge = 0;     // 0 to 2
  std::uint8_t first_reason = 0;  // 0 to 18
  std::uint64_t word_2 = 0, word_3 = 0, word_4 = 0;
  std::uint8_t second_reason = 0;  // 0 to 18
  friend bool operator==(const RecoveryStatusRow&, const RecoveryStatusRow&) = default;
};

struct RecoveryStatusPayload {  // mode 0
  std::uint8_t knowledge = 0;
  bool flag = false;
  std::vector<RecoveryStatusRow> rows;  // one or two
  friend bool operator==(const RecoveryStatusPayload&, const RecoveryStatusPayload&) = default;
};

struct RecoveryHistoryPayload {  // mode 1
  std::vector<RecoveryHistoryEvidence> rows;  // at most eight
  friend bool operator==(const RecoveryHistoryPayload&, const RecoveryHistoryPayload&) = default;
};

struct RecoveryHistoryTargetPayload {  // mode 2
  RecoveryHistoryEvidence evidence;
  std::vector<RecoveryItemFacts> items;  // at most sixteen
  friend bool operator==(const RecoveryHistoryTargetPayload&, const RecoveryHistoryTargetPayload&) = default;
};

struct RecoveryVisiblePayload {  // mode 3
  std::vector<RecoveryVisibleAppearance> rows;  // at most eight
  friend bool operator==(const RecoveryVisiblePayload&, const RecoveryVisiblePayload&) = default;
};

struct RecoveryBodyTargetPayload {  // mode 4
  RecoveryVisibleAppearance appearance;
  std::uint64_t contents_1 = 0, contents_2 = 0;
  std::uint8_t inspection_reason = 0;  // 0 or 10
  std::vector<RecoveryItemFacts> items;  // at most sixteen
  friend bool operator==(const RecoveryBodyTargetPayload&, const RecoveryBodyTargetPayload&) = default;
};

using RecoveryPayload = std::variant<RecoveryStatusPayload, RecoveryHistoryPayload,
                                     RecoveryHistoryTargetPayload, RecoveryVisiblePayload,
                                     RecoveryBodyTargetPayload>;

struct RecoveryReadPage {  // tag 61
  RecoveryInspection inspection;
  std::uint8_t disclosure = 0;  // 0 to 3
  std::array<std::uint64_t, 5> words{};  // page words 1 to 5; word 2 the clock
  std::optional<BodyIdentity> next;
  std::optional<RecoveryPayload> payload;  // exactly with disclosure 0
  friend bool operator==(const RecoveryReadPage&, const RecoveryReadPage&) = default;
};

Result<std::uint8_t> decode_recovery_knowledge(WireCursor& cursor);  // "recovery knowledge"
Result<bool> decode_recovery_boolean(WireCursor& cursor);            // "recovery boolean"

// A paged list (modes 1 and 3): at most eight identities, strictly ascending, after the
// inspection's `after`, and a `next` only on a full page, equal to its last identity
// ("recovery page ordering").
Status check_recovery_page_ordering(const RecoveryReadPage& page, std::span<const BodyIdentity> rows);

// At most sixteen items, strictly ascending by key ("recovery item ordering"), each written by
// its own encoder. The count is the caller's.
Status encode_recovery_item_list(Bytes& out, const std::vector<RecoveryItemFacts>& items);

// A visible appearance whose defeat is held to the page clock ("defeat support clock").
Status encode_page_appearance(Bytes& out, const RecoveryVisibleAppearance& visible, std::uint64_t clock);

Result<RecoveryReadPage> decode_recovery_read(WireCursor& cursor);
// Checks while it writes; on a refusal the buffer holds part of the page and is the caller's to
// discard.
Status encode_recovery_read(Bytes& out, const RecoveryReadPage& page);

}  // namespace kq::protocol
