/*
 * Turns the text of a seats document into a checked Seats value, or into an error that names the
 * first rule broken. load_seats bounds the size, parses, checks the fields of the whole document,
 * then passes each row to seat_holds, which recomputes the seat point from the approach and the
 * facing. The facing arithmetic is in millionths and widens to 64 or 128 bits, so hostile or
 * mistyped numbers are refused without overflow.
 */
#include "kq/content/seats/seats.h"

#include <algorithm>
#include <set>

#include "kq/content/chain/text_rules.h"
#include "kq/content/seats/seats_document.h"
#include "kq/content/world/polygon_geometry.h"

namespace kq::content {

namespace {

constexpr std::int64_t kFrontReach = 800;
constexpr std::int32_t kWorldReach = 1000000;

bool within_world(const std::array<std::int32_t, 3>& p) {
  return std::ranges::all_of(p, [](std::int32_t v) { return v >= -kWorldReach && v <= kWorldReach; });
}

// Rounds numerator / 1,000,000 to the nearest integer, halves away from zero.
std::int64_t round_millionths(std::int64_t numerator) {
  // Integer division drops the fraction toward zero, so the half must carry the numerator's sign:
  // -1,500,000 becomes -2,000,000 and gives -2.
  const std::int64_t half = numerator < 0 ? -500000 : 500000;
  return (numerator + half) / 1000000;
}

bool seat_holds(const seats::Seat& s, std::size_t position, std::int32_t reference_height) {
  if (s.id != position || !is_content_id(s.source_id) || !is_printable(s.label, 32) ||
      !is_printable(s.placement_id, 128)) {
    return false;
  }
  if (!within_world(s.point) || !within_world(s.approach) || !within_world(s.rest)) return false;
  if (!is_unit_facing(s.facing_millionths) || !is_unit_facing(s.rest_facing_millionths)) return false;
  // The stored point may differ by 1 mm on each axis from the computed one. For an approach x of
  // 22868 and a facing x of 776954, 776954 * 800 / 1,000,000 rounds to 622, giving 23490.
  const auto front = seat_front_point(s);
  for (int axis = 0; axis < 2; ++axis) {
    const std::int64_t off = std::int64_t{s.point[axis]} - front[axis];
    if (off < -1 || off > 1) return false;
  }
  const std::int64_t floor = s.approach[2];
  // With a floor of 42310 and a reference height of 1050, the point's height must be exactly
  // 43360; no tolerance applies here.
  return std::int64_t{s.point[2]} == floor + reference_height && s.floor_under_rest_mm == floor && s.rest[2] > floor;
}

}  // namespace

std::string_view compiled_seats_text() {
  return {reinterpret_cast<const char*>(kSeatsDocument), sizeof kSeatsDocument};
}

bool is_unit_facing(const std::array<std::int32_t, 2>& f) {
  // The squared length of a 32-bit vector can pass 64 bits.
  const geometry::Point128 v = geometry::widen(f);
  const geometry::i128 length = geometry::dot(v, v);
  // The bounds are on the squared length: {0, -1000499} squares to 1,000,998,249,001 and passes,
  // {0, -1000500} to 1,001,000,250,000 and fails.
  return length >= 999000000000 && length <= 1001000000000;
}

std::array<std::int64_t, 2> point_in_front(const std::array<std::int32_t, 3>& from,
                                           const std::array<std::int32_t, 2>& facing, std::int64_t reach_mm) {
  // Callers pass a 32-bit reach, so a product with a 32-bit facing fits 64 bits.
  return {from[0] + round_millionths(facing[0] * reach_mm), from[1] + round_millionths(facing[1] * reach_mm)};
}

std::array<std::int64_t, 2> seat_front_point(const seats::Seat& seat) {
  return point_in_front(seat.approach, seat.facing_millionths, kFrontReach);
}

Result<Seats> load_seats(std::string_view text) {
  if (text.size() > kSeatsBound) return fail("seats bound");
  Seats doc = KQ_TRY(json::read<Seats>(text));
  if (doc.schema != "velquor.v4.seats/1") return fail("seats schema");
  if (!producer_pin_holds(doc.producer)) return fail("seats producer pin");
  if (doc.contact_radius_mm != 200 || doc.floor_tolerance_mm != 25 || doc.reference_height_mm != 1050 ||
      doc.reach_mm != 1050 || doc.vertical_tolerance_mm != 250 || doc.minimum_facing_milli != 500) {
    return fail("seats contact rule");
  }
  if (doc.seats.empty() || doc.seats.size() > 31) return fail("seats row count");
  std::set<std::pair<std::string, std::string>> staffed;
  for (std::size_t i = 0; i < doc.seats.size(); ++i) {
    const seats::Seat& s = doc.seats[i];
    const std::string id = std::to_string(s.id);
    // Ids must run 1, 2, 3 in row order. The message carries the row's own id, so an id 3 in
    // second place reports seat 3.
    if (!seat_holds(s, i + 1, doc.reference_height_mm)) return fail("seat " + id + " contact");
    if (s.staff) {
      // The emplace comes last, so a pair is recorded only once its kind and ids hold; a repeated
      // pair fails.
      const bool staff_holds = s.kind == SeatKind::sit && is_content_id(s.staff->routine) &&
                               is_content_id(s.staff->station) &&
                               staffed.emplace(s.staff->routine, s.staff->station).second;
      if (!staff_holds) return fail("seat " + id + " staff");
    }
  }
  return doc;
}

}  // namespace kq::content
