/*
 * Walks the parsed metadata down to its expiration text, turns that text and the clock into UTC
 * times, and compares the two.
 */
#include "kq/release/flow/installer_timestamp.h"

#include "kq/json/value.h"
#include "kq/release/flow/rfc3339.h"
#include "kq/release/trust/utc_from_millis.h"

namespace kq::release::flow {

Result<bool> check_installer_timestamp(ByteView bytes, std::uint64_t now_ms) {
  const json::Value document = KQ_TRY(json::parse_value(as_text(bytes)));
  // Each lookup first checks for an object, so a wrong shape at either level ends as the absent
  // error.
  const json::Value* signed_part = document.as_object() ? document.find("signed") : nullptr;
  const json::Value* expires =
      signed_part && signed_part->as_object() ? signed_part->find("expires") : nullptr;
  if (!expires || !expires->as_text()) return fail("installer timestamp expiration absent");
  const std::optional<tuf::UtcTime> at = parse_rfc3339(*expires->as_text());
  if (!at) return fail("installer timestamp expiration invalid");
  const tuf::UtcTime now = KQ_TRY(trust::utc_from_millis(now_ms));
  return *at <= now;
}

}  // namespace kq::release::flow
