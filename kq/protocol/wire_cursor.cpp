#include "kq/protocol/wire_cursor.h"

#include <limits>

namespace kq::protocol {

Error wire_detail::read_failure(const WireCursor& cursor, std::uint64_t width) {
  if (cursor.position > std::numeric_limits<std::uint64_t>::max() - width)
    return decode_error("length overflow");
  return decode_error("truncated frame");
}

Status check_trailing_bytes(const WireCursor& cursor) {
  if (cursor.position != cursor.frame.size()) return decode_failure("trailing frame bytes");
  return ok();
}

}  // namespace kq::protocol
