/*
 * Holds the JSON cut off just before its closing text, with a hash running over that part, so
 * records can be added at the end without touching earlier bytes.
 */
#include "kq/release/trust/payload_json.h"

#include <algorithm>

#include "kq/release/trust/trust_frame.h"

namespace kq::release::trust {
namespace {

constexpr std::string_view kClose = "]}";

}  // namespace

PayloadJson::PayloadJson(std::string_view json)
    : open_(json.substr(0, json.ends_with(kClose) ? json.size() - kClose.size() : json.size())) {
  open_hash_.update(as_bytes(open_));
}

std::string PayloadJson::text() const { return open_ + std::string(kClose); }

Digest PayloadJson::sha256() const {
  // Works on a copy of the running hash: finishing consumes a hash state, and open_hash_ must stay
  // open for later appends.
  Sha256 hash(open_hash_);
  hash.update(as_bytes(kClose));
  return hash.finish();
}

std::optional<std::string> PayloadJson::appended_text(const Payload& base, const Payload& next) {
  const std::size_t kept = base.records.size();
  // The size test must come before std::equal, which reads as many records from `next` as `base`
  // holds.
  if (next.schema != base.schema || next.bootstrap_sha256 != base.bootstrap_sha256 ||
      next.records.size() < kept ||
      !std::equal(base.records.begin(), base.records.end(), next.records.begin())) {
    return std::nullopt;
  }
  std::string added;
  for (std::size_t i = kept; i < next.records.size(); ++i) {
    // From 0 to 2 records this gives "A,B"; from 2 to 3 it gives ",C".
    if (i > 0) added += ',';
    trust_log::serialize_trust_record(added, next.records[i]);
  }
  return added;
}

Result<Bytes> PayloadJson::frame_with(std::string_view added, bool compress) const {
  if (compress) return frame_trust_json(open_ + std::string(added) + std::string(kClose), true);
  Sha256 hash(open_hash_);
  hash.update(as_bytes(added));
  hash.update(as_bytes(kClose));
  const std::string_view pieces[] = {open_, added, kClose};
  return frame_stored_json(pieces, hash.finish());
}

void PayloadJson::append(std::string_view added) {
  open_ += added;
  open_hash_.update(as_bytes(added));
}

}  // namespace kq::release::trust
