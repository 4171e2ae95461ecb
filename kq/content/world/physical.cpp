/*
 * Reads and writes the physical record as JSON and compares two records by their canonical text.
 * For the comparison both records are first stripped of floors and solids, then encoded, so the
 * caller has to compare those rows itself.
 */
#include "kq/content/world/physical.h"

namespace kq::content {

Result<Physical> read_physical(std::string_view bytes) { return json::read<Physical>(bytes); }

Result<std::string> encode_physical_rules(const Physical& physical) {
  return json::write_canonical(physical);
}

// The values go in by position, so they must follow the member order of Physical; the two {} stand
// for floors and solids.
Physical without_rows(const Physical& physical) {
  // Every member is named, so that a member added to the record is not left out unseen.
  return Physical{physical.schema,     physical.domain,        physical.spawn,
                  physical.body,       physical.walk_mm_s,     physical.turn_millidegrees_s,
                  physical.held_expiry_ticks, {}, {}, physical.climb, physical.water};
}

// If either encoding fails, that error is returned rather than false.
Result<bool> keeps_rules_apart_from_rows(const Physical& after, const Physical& before) {
  return KQ_TRY(encode_physical_rules(without_rows(after))) == KQ_TRY(encode_physical_rules(without_rows(before)));
}

Result<std::string> encode_body_envelope(const physical::Body& body) {
  return json::write_canonical(body);
}

json::Value domain_to_value(const Domain& domain) {
  json::Value value{json::Object{}};
  value.set("east", json::Array{json::Value(std::int64_t{domain.east[0]}),
                                json::Value(std::int64_t{domain.east[1]})});
  value.set("north", json::Array{json::Value(std::int64_t{domain.north[0]}),
                                 json::Value(std::int64_t{domain.north[1]})});
  return value;
}

}  // namespace kq::content
