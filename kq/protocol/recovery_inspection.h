// The recovery inspection: a query that names a unit scope, an inspection mode (0 status,
// 1 history, 2 history of one target body, 3 visible bodies, 4 one target body), five words and
// up to two body identities; the body of tag 60 and the head of every recovery read page. Also
// the check that every inspection scope passes and the order test of status rows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/body_identity.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

struct RecoveryInspection {  // tag 60
  std::uint8_t mode = 0;  // 0 to 4
  UnitScope scope;
  std::array<std::uint64_t, 5> words{};  // inspection words 1 to 5
  std::optional<BodyIdentity> after;     // where a paged list resumes
  std::optional<BodyIdentity> target;    // the body of modes 2 and 4
  friend bool operator==(const RecoveryInspection&, const RecoveryInspection&) = default;
};

// "recovery inspection scope", "body identity", "recovery inspection mode scope".
Status check_recovery_inspection_scope(const RecoveryInspection& inspection);
// Its first rule alone, for any unit scope: "recovery inspection scope" unless every word is
// non-zero.
Status check_inspection_scope_words(const UnitScope& scope);

// True when two neighbouring scopes are out of order: each scope's word 2 must be below the
// next one's.
bool find_row_order_break(std::span<const UnitScope> row_scopes);

// Sixteen bytes: two zero words for none, two non-zero words for an identity, else "body
// identity".
Result<std::optional<BodyIdentity>> decode_optional_body_identity(WireCursor& cursor);
void encode_optional_body_identity(Bytes& out, const std::optional<BodyIdentity>& body);

// The wire form begins with a codec version: 1 in the inspection message, 2 inside a read page
// ("recovery inspection codec" for another); "recovery inspection mode" for a mode of 5 or more.
Result<RecoveryInspection> decode_recovery_inspection(WireCursor& cursor, std::uint16_t version);
// Writes the record as it stands, with the given version.
void encode_recovery_inspection(Bytes& out, const RecoveryInspection& inspection, std::uint16_t version);

}  // namespace kq::protocol
