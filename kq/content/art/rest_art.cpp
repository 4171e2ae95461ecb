/*
 * Converts the rest art section to and from JSON and checks its clips, its fits and their entry
 * points. Reading accepts any 32-bit coordinates; the bounds belong to check_rest_art, a separate
 * step.
 */
#include "kq/content/art/rest_art.h"

#include "kq/content/art/art_value.h"

namespace kq::content {

Result<rest_art::Art> deserialize_rest_art(std::string_view text) { return json::read<rest_art::Art>(text); }

Result<rest_art::Art> rest_art_from_value(const json::Value& value) { return art::from_value<rest_art::Art>(value); }

void serialize_rest_art(std::string& out, const rest_art::Art& section) { json::append(out, section); }

json::Value rest_art_to_value(const rest_art::Art& section) { return art::to_value(section); }


namespace {

// The middle coordinate must be exactly 0; the other two run from -2000 to 2000, both ends
// allowed. Comparing with each end needs no absolute value, which would overflow for -2147483648.
bool entry_on_floor(const std::array<std::int32_t, 3>& point) {
  return point[1] == 0 && point[0] >= -2000 && point[0] <= 2000 && point[2] >= -2000 &&
         point[2] <= 2000;
}

}  // namespace

Status check_rest_art(const rest_art::Art& art, std::string_view body_fit) {
  const auto broken = [] { return fail("rest art contract"); };
  if (art.schema != "velquor.v4.rest-art/1") return broken();
  // Comparing whole vectors fixes the count, the order and the letter case.
  if (art.clips != std::vector<std::string>{"SitDown", "Sit", "StandUp", "LieDown", "Sleep", "GetUp"}) {
    return broken();
  }
  if (art.fits.empty() || art.fits.size() > 4) return broken();
  if (!art.fits.contains(std::string(body_fit))) return broken();
  // A bad point in any fit refuses the section, even when body_fit names another.
  for (const auto& [name, fit] : art.fits) {
    if (!entry_on_floor(fit.seat_entry_mm) || !entry_on_floor(fit.bed_entry_mm)) return broken();
  }
  return ok();
}

}  // namespace kq::content
