/*
 * Passes payloads and single records to the shared JSON codec, which works from the header's field
 * lists and, for a record, from the tag and variant names given there.
 */
#include "kq/release/records/trust_log.h"

namespace kq::release::trust_log {

void serialize_trust_payload(std::string& out, const Payload& payload) { json::append(out, payload); }

void serialize_trust_record(std::string& out, const Record& record) { json::append(out, record); }

bool deserialize_trust_payload(json::Reader& reader, Payload& out) {
  return json::Codec<Payload>::read(reader, out);
}

bool deserialize_trust_record(json::Reader& reader, Record& out) {
  return json::Codec<Record>::read(reader, out);
}

Result<Payload> parse_trust_payload(std::string_view text) { return json::read<Payload>(text); }

}  // namespace kq::release::trust_log
