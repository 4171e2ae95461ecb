/*
 * Reads an appearance document through its JSON field list and compares the values with those
 * compiled in here. Reading tests only the form, so the check has to run on the value read before
 * its content can be relied on. A mismatch gives one and the same error text, which does not tell
 * the field.
 */
#include "kq/content/expedition/expedition_appearance.h"

namespace kq::content::expedition {

namespace {

constexpr std::size_t kModules = 11;
constexpr std::array<double, 3> kRenderOrigin = {99.0, 41.99695444169133, -13.0};

}  // namespace

Result<Appearance> read_expedition_appearance(std::string_view bytes) {
  return json::read<Appearance>(bytes);
}

Status check_expedition_appearance(const Appearance& a) {
  const auto broken = [] { return fail("selected Oren appearance"); };
  if (a.schema != kAppearanceSchema) return broken();
  if (a.actor != 9) return broken();
  if (a.fit != "male_adult_thin") return broken();
  if (a.joints != 54) return broken();
  if (a.modules.size() != kModules) return broken();
  if (a.pose != "TwoHandIdle") return broken();
  if (a.pose_time_ms != 800) return broken();
  // Exact comparisons: the origin is the one the content was authored with.
  for (std::size_t i = 0; i < kRenderOrigin.size(); ++i) {
    if (a.render_origin_eus_m[i] != kRenderOrigin[i]) return broken();
  }
  if (a.yaw_millidegrees != 90000) return broken();
  // The set holds each digest text once, so two modules sharing a digest leave 10 entries for 11
  // pins.
  if (collect_record_refs(a.modules).size() != kModules) return broken();
  return ok();
}

}  // namespace kq::content::expedition
