/*
 * Moves placements and face selections between JSON text, buffered JSON values and structs, and
 * compares lists of them. Text goes through the codec driven by the field lists in the header,
 * while the value builders set the same keys by hand, so a change of fields must be made in both.
 * The list comparison answers what comparing two built values would, without allocating them.
 */
#include "kq/content/manifest/placement.h"

#include <algorithm>
#include <cmath>

namespace kq::content {

bool read_placement(json::Reader& reader, Placement& out) {
  return json::Codec<Placement>::read(reader, out);
}

bool read_source_faces(json::Reader& reader, SourceFaces& out) {
  return json::Codec<SourceFaces>::read(reader, out);
}

Result<Placement> placement_from_value(const json::Value& value) {
  // The value is serialised and parsed again, so one set of reading rules serves both entry points
  // at the cost of a round trip.
  return json::read<Placement>(json::write_value(value));
}

void write_placement_json(std::string& out, const Placement& placement) { json::append(out, placement); }

void write_source_faces_json(std::string& out, const SourceFaces& faces) { json::append(out, faces); }

std::string encode_manifest_placements(std::span<const Placement> placements) {
  std::string out = "[";
  for (std::size_t i = 0; i < placements.size(); ++i) {
    if (i != 0) out += ',';
    write_placement_json(out, placements[i]);
  }
  out += ']';
  return out;
}

namespace {

json::Value floats_value(const std::array<float, 3>& floats) {
  json::Array elements;
  // Widening to double is exact, so 0.1f is stored as about 0.100000001490116, not as 0.1.
  for (float f : floats) elements.emplace_back(static_cast<double>(f));
  return elements;
}

}  // namespace

json::Value source_faces_to_value(const SourceFaces& faces) {
  json::Array ranges;
  for (const auto& [low, high] : faces.ranges) {
    ranges.emplace_back(json::Array{json::Value(std::uint64_t{low}), json::Value(std::uint64_t{high})});
  }
  json::Value value{json::Object{}};
  value.set("node", std::uint64_t{faces.node});
  value.set("mesh", std::uint64_t{faces.mesh});
  value.set("primitive", std::uint64_t{faces.primitive});
  value.set("ranges", std::move(ranges));
  return value;
}

json::Value placement_to_value(const Placement& placement) {
  json::Value value{json::Object{}};
  if (placement.id) value.set("id", *placement.id);
  value.set("asset", placement.asset);
  value.set("position", floats_value(placement.position));
  value.set("yaw", static_cast<double>(placement.yaw));
  value.set("scale", floats_value(placement.scale));
  // Absence and emptiness differ: no selection leaves the key out, an engaged but empty list gives
  // an empty array.
  if (placement.render_faces) {
    json::Array groups;
    for (const auto& faces : *placement.render_faces) groups.push_back(source_faces_to_value(faces));
    value.set("render_faces", std::move(groups));
  }
  return value;
}

namespace {

// NaN equals infinity here because both become null, while NaN against 1.0 differs. 0.0 equals
// -0.0, unlike in the encoded text.
bool same_float_value(float a, float b) {
  const bool finite = std::isfinite(a);
  if (finite != std::isfinite(b)) return false;
  return !finite || a == b;
}

bool same_floats_value(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  return same_float_value(a[0], b[0]) && same_float_value(a[1], b[1]) && same_float_value(a[2], b[2]);
}

// Must cover each field that placement_to_value sets, or a change in the missing one would go
// unseen.
bool same_placement_value(const Placement& a, const Placement& b) {
  // The faces' numbers are unsigned integers both ways, whose values are equal when they are.
  return a.id == b.id && a.asset == b.asset && same_floats_value(a.position, b.position) &&
         same_float_value(a.yaw, b.yaw) && same_floats_value(a.scale, b.scale) &&
         a.render_faces == b.render_faces;
}

}  // namespace

bool same_placement_values(std::span<const Placement> a, std::span<const Placement> b) {
  // Order counts, and lists of different lengths are unequal.
  return std::ranges::equal(a, b, same_placement_value);
}

std::set<std::string> collect_present_entries(std::span<const Placement> placements) {
  std::set<std::string> ids;
  for (const auto& placement : placements) {
    // Placements without an id are skipped and repeated ids collapse, so the set can be smaller
    // than the list.
    if (placement.id) ids.insert(*placement.id);
  }
  return ids;
}

}  // namespace kq::content
