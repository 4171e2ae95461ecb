// A placed model of a scene (position in metres, yaw in radians, scale, all 32-bit floats) and
// the optional selection of its source faces that are rendered.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "kq/base/error.h"
#include "kq/json/codec.h"
#include "kq/json/content_codecs.h"

namespace kq::content {

struct SourceFaces {
  std::uint32_t node = 0;
  std::uint32_t mesh = 0;
  std::uint32_t primitive = 0;
  std::vector<json::U32Pair> ranges;
  friend bool operator==(const SourceFaces&, const SourceFaces&) = default;
};

struct Placement {
  std::optional<std::string> id;
  std::string asset;
  std::array<float, 3> position{};  // x east, y up, z south
  float yaw = 0;
  std::array<float, 3> scale{};
  std::optional<std::vector<SourceFaces>> render_faces;
};

bool read_placement(json::Reader& reader, Placement& out);
bool read_source_faces(json::Reader& reader, SourceFaces& out);
// From a buffered value, with the rules of reading its text.
Result<Placement> placement_from_value(const json::Value& value);

void write_placement_json(std::string& out, const Placement& placement);
void write_source_faces_json(std::string& out, const SourceFaces& faces);
// "[p,p,…]"; equal bytes mean equal placements, floats bit for bit (every non-finite one as
// null, and 0.0 apart from -0.0).
std::string encode_manifest_placements(std::span<const Placement> placements);

json::Value placement_to_value(const Placement& placement);
// Whether the two lists give equal values by placement_to_value, without making them: a float
// compares as the number it is, and every non-finite one as null.
bool same_placement_values(std::span<const Placement> a, std::span<const Placement> b);
json::Value source_faces_to_value(const SourceFaces& faces);

// The ids that are present, in byte order.
std::set<std::string> collect_present_entries(std::span<const Placement> placements);

}  // namespace kq::content

template <>
struct kq::json::Fields<kq::content::SourceFaces> {
  using T = kq::content::SourceFaces;
  static constexpr std::string_view name = "SourceFaces";
  static constexpr auto list = FieldList{field("node", &T::node), field("mesh", &T::mesh),
                                          field("primitive", &T::primitive),
                                          field("ranges", &T::ranges)};
};

template <>
struct kq::json::Fields<kq::content::Placement> {
  using T = kq::content::Placement;
  static constexpr std::string_view name = "Placement";
  static constexpr bool skip_unknown = true;
  static constexpr std::size_t min_elements = 5;
  static constexpr auto list = FieldList{
      field("id", &T::id).omit_when_empty(), field("asset", &T::asset),
      field("position", &T::position),       field("yaw", &T::yaw),
      field("scale", &T::scale),             field("render_faces", &T::render_faces).omit_when_empty()};
};
