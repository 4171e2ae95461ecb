// Whether the timestamp metadata that the installer shipped has expired: on a channel that may
// reach its release host, an expired one sends the trust refresh there.
#pragma once

#include <cstdint>

#include "kq/base/bytes.h"
#include "kq/base/error.h"

namespace kq::release::flow {

// Reads `bytes` as one JSON document and its `signed`.`expires` as an RFC 3339 date-time;
// true when that instant is at or before `now_ms` (milliseconds since 1970, UTC). Texts: the
// JSON error text, "installer timestamp expiration absent" (missing or not a string),
// "installer timestamp expiration invalid", "UTC time range".
Result<bool> check_installer_timestamp(ByteView bytes, std::uint64_t now_ms);

}  // namespace kq::release::flow
