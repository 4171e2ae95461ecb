// The trust record log (state/trust/trust.bin): its payload, the compact JSON the frame
// carries, and the frame codec over whole payloads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/release/records/trust_log.h"

namespace kq::release::trust {

using trust_log::Payload;
using trust_log::Record;
using ClockRecord = trust_log::Clock;
using MetadataRecord = trust_log::Metadata;

inline constexpr std::string_view kTrustSchema = "velquor.v4.release-trust/1";
inline constexpr std::size_t kMaxTrustRecords = 0x4000;

// Schema, the hexadecimal SHA-256 of the bootstrap root, no records.
Payload new_trust_payload(ByteView bootstrap_root);

// The compact canonical JSON of a payload.
Result<std::string> trust_payload_json(const Payload& payload);

// "trust record capacity" above 16,384 records.
Status check_record_capacity(const Payload& payload);

// "trust record capacity" above 16,384 records, then the frame of the payload's JSON.
Result<Bytes> encode_trust_frame(const Payload& payload, bool compress);

// The frame checks, the JSON reader, then schema, bootstrap digest, record count and the
// canonical comparison ("trust payload canonical shape or bootstrap").
Result<Payload> decode_trust_frame(ByteView frame, ByteView bootstrap_root);

}  // namespace kq::release::trust
