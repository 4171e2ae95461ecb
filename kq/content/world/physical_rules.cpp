/*
 * Judges a parsed physical record and reads one from a pinned file. The schema string is settled
 * first, because the version decides whether water and climb faces are checked or refused;
 * numbers, the spawn and the grid reservation follow. Each check returns at its first failure, so
 * the order of calls decides which message a record with several faults gets. Floors and solids
 * draw on one running cell total. The pinned read prefers work already done by ParseAhead and
 * otherwise parses and checks the bytes itself.
 */
#include "kq/content/world/physical_rules.h"

#include <array>
#include <set>
#include <string>

#include "kq/content/chain/parse_ahead.h"
#include "kq/content/world/grid_cells.h"
#include "kq/content/world/segment_heading.h"
#include "kq/content/world/water.h"

namespace kq::content {

namespace {

constexpr std::string_view kVersion3 = "velquor.v4.physical/3";
constexpr std::int64_t kCoordinateBound = 1000000;
// Both bounds are inclusive: a coordinate of 1000000 and a total of exactly 1000000 cells are
// accepted.
constexpr std::uint64_t kReservationBound = 1000000;

bool in_range(std::int64_t v, std::int64_t low, std::int64_t high) { return low <= v && v <= high; }
bool coordinate(std::int64_t v) { return in_range(v, -kCoordinateBound, kCoordinateBound); }

// Length is counted in bytes, 1 to 64. A non-ASCII letter fails on its first byte.
bool climb_id_valid(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    // Plain char may be signed, in which case a byte such as 0xC3 would be negative and slip past
    // the comparison without the cast.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool climb_shape_valid(const ClimbFace& face) {
  for (std::int64_t v : {face.a[0], face.a[1], face.b[0], face.b[1], face.foot, face.top}) {
    if (!coordinate(v)) return false;
  }
  if (!in_range(face.facing_mdeg, 0, 359999)) return false;
  // With the coordinates already bounded, dx and dy are at most 2000000 in size and the sum of
  // squares at most 8e12, so 64 bits suffice.
  const std::int64_t dx = std::int64_t{face.b[0]} - face.a[0];
  const std::int64_t dy = std::int64_t{face.b[1]} - face.a[1];
  const auto length = static_cast<std::int64_t>(integer_sqrt(static_cast<std::uint64_t>(dx * dx + dy * dy)));
  // The length is a floored root, so a wall from (0,0) to (600,1) has 360001 under the root,
  // measures 600 and passes.
  if (face.ladder ? !in_range(length, 560, 1200) : !in_range(length, 600, 60000)) return false;
  if (!check_segment_heading(face.a, face.b, face.facing_mdeg)) return false;
  const std::int64_t foot = face.foot;
  return face.top >= foot + 700 && face.top <= foot + 30000;
}

// The size is tested before the set is built, and a face's id before its shape; an empty list
// passes.
Status check_climb_faces(const std::vector<ClimbFace>& faces) {
  if (faces.size() > 4096) return fail("climb face bound");
  std::set<std::string> ids;
  for (const auto& face : faces) {
    if (!climb_id_valid(face.id) || !ids.insert(face.id).second) return fail("climb face id");
    if (!climb_shape_valid(face)) return fail("climb face shape");
  }
  return ok();
}

bool numbers_valid(const Physical& p) {
  const Domain& d = p.domain;
  if (!(d.east[0] < d.east[1]) || !(d.north[0] < d.north[1])) return false;
  for (std::int64_t v : {d.east[0], d.east[1], d.north[0], d.north[1]}) {
    if (!coordinate(v)) return false;
  }
  for (std::int64_t v : p.spawn) {
    if (!coordinate(v)) return false;
  }
  const physical::Body& b = p.body;
  // Step-up and drop may be zero, but half width and turn rate may not. The wall foot allowance
  // must stay strictly below the clearance height.
  return in_range(b.half_width_mm, 1, 2000) && in_range(b.clearance_height_mm, 100, 10000) &&
         in_range(b.step_up_mm, 0, 2000) && in_range(b.drop_mm, 0, 2000) &&
         b.wall_foot_allowance_mm >= 0 && b.wall_foot_allowance_mm < b.clearance_height_mm &&
         in_range(p.turn_millidegrees_s, 1, 360000);
}

// The square of half width around the spawn must fit in the closed domain; height is not looked
// at. With half width 300 and an east edge of 5000, spawn 4700 fits and 4701 does not.
bool spawn_inside(const Physical& p) {
  const std::int64_t h = p.body.half_width_mm;
  const std::int64_t east = p.spawn[0];
  const std::int64_t north = p.spawn[1];
  return east - h >= p.domain.east[0] && east + h <= p.domain.east[1] &&
         north - h >= p.domain.north[0] && north + h <= p.domain.north[1];
}

// Adds the cells of the triangle's bounding rectangle, not just those it covers. Coordinates are
// refused first, which keeps the product of the two spans small.
Status reserve_triangle(const Triangle& t, std::uint64_t& total) {
  for (const auto& point : t) {
    for (std::int64_t v : point) {
      if (!coordinate(v)) return fail("physical coordinate");
    }
  }
  const std::array<std::int64_t, 3> east{t[0][0], t[1][0], t[2][0]};
  const std::array<std::int64_t, 3> north{t[0][1], t[1][1], t[2][1]};
  const std::uint64_t cells = cell_span(east) * cell_span(north);
  if (__builtin_add_overflow(total, cells, &total)) return fail("physical grid overflow");
  if (total > kReservationBound) return fail("physical spatial reservation");
  return ok();
}

}  // namespace

bool match_physical_schema(std::string_view schema) {
  return schema == "velquor.v4.physical/1" || schema == "velquor.v4.physical/2" || schema == kVersion3;
}

Status check_physical_rules(const Physical& physical) {
  if (physical.schema == kVersion3) {
    // Water is optional in version 3, but a present, empty array still reaches this check and is
    // refused there.
    if (physical.water) KQ_TRY(check_physical_water(*physical.water, physical.domain));
    return check_climb_faces(physical.climb);
  }
  // Presence alone is refused here, even for an empty array, whereas an empty climb list passes
  // because a vector cannot tell empty from absent.
  if (physical.water) return fail("water needs physical/3");
  if (!physical.climb.empty()) return fail("climb faces need physical/3");
  return ok();
}

Status check_physical_era(const Physical& physical) {
  if (!match_physical_schema(physical.schema)) return fail("physical rule schema");
  // Runs before the numeric checks, so water is compared with a domain that may still be inverted,
  // and its error is reported first.
  KQ_TRY(check_physical_rules(physical));
  if (!numbers_valid(physical)) return fail("physical numeric domain");
  if (!spawn_inside(physical)) return fail("spawn outside support domain");
  std::uint64_t total = 0;
  for (const auto& t : physical.floors) KQ_TRY(reserve_triangle(t, total));
  for (const auto& t : physical.solids) KQ_TRY(reserve_triangle(t, total));
  return ok();
}

Result<Physical> read_physical_era(std::string_view bytes) {
  Physical physical = KQ_TRY(read_physical(bytes));
  KQ_TRY(check_physical_era(physical));
  return physical;
}

Result<Physical> reserve_physical_record(const std::filesystem::path& root, const FilePin& pin) {
  OpenPin open = KQ_TRY(open_pinned_file(root, pin));
  ParseAhead* ahead = ParseAhead::current();
  if (ahead != nullptr) {
    // Must come before the read below, which moves `open` away.
    if (auto taken = ahead->take_physical(open.file)) {
      // The bytes are judged against the pin before the parsed record is handed out, so a pin
      // error takes precedence over anything the early parse found.
      KQ_TRY(judge_read_bytes(std::move(taken->bytes), taken->state, pin));
      return std::move(taken->parsed);
    }
  }
  const Bytes bytes = KQ_TRY(read_opened_pin(std::move(open), pin)).bytes;
  if (ahead != nullptr) {
    if (auto parsed = ahead->take_physical(as_text(bytes))) return std::move(*parsed);
  }
  return read_physical_era(as_text(bytes));
}

}  // namespace kq::content
