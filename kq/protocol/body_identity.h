// The identity of a body in the realm: the unit it belongs to and a word that names it within
// that unit, both non-zero.
#pragma once

#include <cstdint>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

struct BodyIdentity {
  std::uint64_t unit = 0;
  std::uint64_t word = 0;
  friend bool operator==(const BodyIdentity&, const BodyIdentity&) = default;
};

// Both words read, then "body identity" when either is zero.
Result<BodyIdentity> decode_body_identity(WireCursor& cursor);
void encode_body_identity(Bytes& out, const BodyIdentity& body);

}  // namespace kq::protocol
