// The expedition actor's appearance: the body model and skeleton he is fitted to, the modules he
// wears, his motion file and the pose he holds at the East Gate. The expedition admits one.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kq/base/error.h"
#include "kq/content/chain/file_pin.h"
#include "kq/json/codec.h"

namespace kq::content::expedition {

inline constexpr std::string_view kAppearanceSchema = "velquor.v4.expedition-appearance/1";

struct Appearance {
  std::string schema;
  std::uint64_t actor = 0;  // the roster unit
  std::string fit;
  std::uint64_t joints = 0;
  std::vector<FilePin> modules;
  FilePin motion;
  std::string pose;
  std::uint32_t pose_time_ms = 0;
  std::array<double, 3> render_origin_eus_m{};  // metres east, up and south
  std::int32_t yaw_millidegrees = 0;
};

Result<Appearance> read_expedition_appearance(std::string_view bytes);

// The warden's appearance: schema, actor 9, fit, 54 joints, 11 modules, pose, pose time, render
// origin (exact doubles), yaw, and 11 distinct module digests ("selected Oren appearance"). The
// motion pin is not compared; its file is verified by the era.
Status check_expedition_appearance(const Appearance& appearance);

}  // namespace kq::content::expedition

template <>
struct kq::json::Fields<kq::content::expedition::Appearance> {
  using T = kq::content::expedition::Appearance;
  static constexpr std::string_view name = "Appearance";
  static constexpr auto list = FieldList{
      field("schema", &T::schema),
      field("actor", &T::actor),
      field("fit", &T::fit),
      field("joints", &T::joints),
      field("modules", &T::modules),
      field("motion", &T::motion),
      field("pose", &T::pose),
      field("pose_time_ms", &T::pose_time_ms),
      field("render_origin_eus_m", &T::render_origin_eus_m),
      field("yaw_millidegrees", &T::yaw_millidegrees)};
};
