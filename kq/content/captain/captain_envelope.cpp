/*
 * Admits a captain selection and the route that belongs to it. The envelope check compares the
 * parsed document with two admitted selections, and only then reads it as an Era and checks its
 * pins. The route check is a separate call that also needs the physical domain, and it holds the
 * route to fixed measurements and a fixed shape. Both test the size before parsing.
 */
#include "kq/content/captain/captain_envelope.h"

#include <array>
#include <set>
#include <string>

#include "kq/content/captain/admitted_selections.h"
#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/embedded_documents.h"
#include "kq/content/chain/file_pin.h"
#include "kq/content/chain/text_rules.h"
#include "kq/content/workday_era/workday_doors.h"

namespace kq::content::captain {

namespace {

// The pins in the order they are checked: the eleven art pins, the predecessor and the route,
// then the halving pins.
std::vector<const FilePin*> pins_in_check_order(const Era& era) {
  // The list holds pointers into the era, so it must not outlive it.
  const auto art = art_pins(era.art);
  std::vector<const FilePin*> pins(art.begin(), art.end());
  pins.insert(pins.end(), {&era.predecessor, &era.route});
  if (era.halving) {
    pins.push_back(&era.halving->record);
    const auto files = halving_file_pins(*era.halving);
    pins.insert(pins.end(), files.begin(), files.end());
  }
  return pins;
}

// Compares parsed values, not bytes. A selection that cannot be parsed gives an error, not false.
Result<bool> equals_selection(const json::Value& value, std::string_view selection) {
  return value == KQ_TRY(json::parse_fitted_json(selection));
}

// Coordinates are in millimetres; the second one is compared with the north line.
constexpr Knot kFirstKnot{{-41000, 32000, 28000}};
constexpr Knot kLastKnot{{112000, -2300, 42000}};
constexpr std::size_t kKnotCount = 51;
// Knots before this index stay north of the line, the rest south of it.
constexpr std::size_t kFirstSouthKnot = 29;
constexpr std::int32_t kNorthLine = 20000;

bool route_holds(const Route& route, const Physical& physical) {
  // Ties the route to the exact bytes of the compiled calendar, so any edit of that text refuses
  // routes made for the former one.
  const std::string calendar = hex_text(sha256_digest(as_bytes(EmbeddedDocuments::compiled_texts().calendar)));
  const BodyEnvelope& body = route.body;
  // The knot count is tested before front() and back(), which need a non-empty list, and before
  // the loops below, which index up to kKnotCount.
  if (route.schema != kRouteSchema || route.calendar_sha256 != calendar ||
      !is_lower_hex(route.region_packet_sha256, 64) || body.half_width_mm != 280 ||
      body.clearance_height_mm != 2000 || body.step_up_mm != 350 || route.walk_mm_s != 1800 ||
      body.drop_mm != 650 || !is_lower_hex(route.route_source_sha256, 64) ||
      body.wall_foot_allowance_mm != 120 || route.knots_mm.size() != kKnotCount ||
      route.knots_mm.front() != kFirstKnot || route.knots_mm.back() != kLastKnot) {
    return false;
  }
  for (const Knot& knot : route.knots_mm) {
    if (!workday::is_point_in_domain({knot[0], knot[1], knot[2]}, physical)) return false;
  }
  // Refuses a knot equal to the one just before it; a later return to the same point passes this
  // loop.
  for (std::size_t i = 1; i < kKnotCount; ++i) {
    if (route.knots_mm[i] == route.knots_mm[i - 1]) return false;
  }
  // Knots 0 to 28 must have a second coordinate of at least 20000 and knots 29 to 50 one below it,
  // so the route changes sides once, between knots 28 and 29.
  for (std::size_t i = 0; i < kKnotCount; ++i) {
    const bool north = route.knots_mm[i][1] >= kNorthLine;
    if (north != (i < kFirstSouthKnot)) return false;
  }
  return true;
}

}  // namespace

AdmittedSelections compiled_captain_selections() {
  return {kAdmittedSelectionWithoutHalving, kAdmittedSelectionWithHalving};
}

Result<Era> check_captain_envelope(std::string_view bytes) {
  return check_captain_envelope(bytes, compiled_captain_selections());
}

Result<Era> check_captain_envelope(std::string_view bytes, const AdmittedSelections& admitted) {
  if (bytes.size() > kEnvelopeBound) return fail("captain envelope bound");
  const json::Value value = KQ_TRY(json::parse_fitted_json(bytes));
  // The selection with halving is parsed only when the first one does not match.
  if (!KQ_TRY(equals_selection(value, admitted.without_halving)) &&
      !KQ_TRY(equals_selection(value, admitted.with_halving))) {
    return fail("captain envelope is not the admitted E04-F01A or E04-F02 selection");
  }
  Era era = KQ_TRY(read_captain_era_value(value));
  if (era.schema != kEraSchema || era.route.bytes > kRoutePinBound) {
    return fail("captain envelope schema or private route bound");
  }
  // The set holds views of the era's own paths, so the era must stay in place while the loop runs.
  std::set<std::string_view> seen;
  for (const FilePin* pin : pins_in_check_order(era)) {
    KQ_TRY(check_fitted_file_pin(*pin));
    if (!seen.insert(pin->path).second) return fail("captain selection repeats a path");
  }
  return era;
}

Result<Route> check_captain_route(std::string_view bytes, const Physical& physical) {
  if (bytes.size() > kRouteBound) return fail("captain route bound");
  const json::Value value = KQ_TRY(json::parse_fitted_json(bytes));
  // A document of the wrong form fails here with the reader's error; one that breaks a rule of
  // route_holds gets the single message below.
  Route route = KQ_TRY(read_captain_route_value(value));
  if (!route_holds(route, physical)) return fail("captain route identity, geometry or schedule");
  return route;
}

}  // namespace kq::content::captain
