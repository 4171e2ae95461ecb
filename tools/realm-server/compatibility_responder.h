// What the test realm server answers: a compatibility reply built from a configured tuple,
// with the faults a broken or hostile server might show, or fixed bytes.
#pragma once

#include "kq/base/bytes.h"
#include "kq/protocol/compatibility.h"
#include "tools/realm-server/realm_server.h"

namespace kq::realm_server {

enum class Fault {
  none,            // the reply the client expects
  wrong_nonce,     // the nonce plus one
  status_zero,     // a reply without tuple
  echo_request,    // the request frame sent back
  namespace_byte,  // one byte of the realm namespace off
  content_byte,    // one byte of the content identity off
  other_world,     // the world plus one
  wire_five,       // wire 5 in the tuple (no decoder accepts it)
  silent,          // no answer at all
};

// Answers a framed compatibility request with a framed reply carrying the request's nonce and
// `tuple`, changed as `fault` says. A request that does not decode gets no answer.
Responder compatibility_responder(const protocol::CompatibilityTuple& tuple, Fault fault = Fault::none);

// Answers every request with exactly `bytes` (length prefix included, or not), then ends the
// stream.
Responder raw_responder(Bytes bytes);

// `frame` preceded by its 4-byte length.
Bytes length_prefixed(ByteView frame);

}  // namespace kq::realm_server
