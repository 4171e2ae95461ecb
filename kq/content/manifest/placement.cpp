#include "kq/content/manifest/placement.h"

namespace kq::content {

bool read_placement(json::Reader& reader, Placement& out) {
  return json::Codec<Placement>::read(reader, out);
}

bool read_source_faces(json::Reader& reader, SourceFaces& out) {
  return json::Codec<SourceFaces>::read(reader, out);
}

Result<Placement> placement_from_value(const json::Value& value) {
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
  if (placement.render_faces) {
    json::Array groups;
    for (const auto& faces : *placement.render_faces) groups.push_back(source_faces_to_value(faces));
    value.set("render_faces", std::move(groups));
  }
  return value;
}

std::set<std::string> collect_present_entries(std::span<const Placement> placements) {
  std::set<std::string> ids;
  for (const auto& placement : placements) {
    if (placement.id) ids.insert(*placement.id);
  }
  return ids;
}

}  // namespace kq::content
