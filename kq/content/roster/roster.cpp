/*
 * Turns the roster's JSON text into a checked Roster, or into the error of the first rule it
 * breaks. load_roster bounds and parses the text, passes the rows in document order to check_row,
 * and then looks at the roster as a whole for rows that must be present and for the night hares.
 * The fixed tables hold what a document may not change about the retained and released units. The
 * two finders scan a loaded roster row by row.
 */
#include "kq/content/roster/roster.h"

#include <algorithm>

#include "kq/content/chain/text_rules.h"
#include "kq/content/roster/roster_document.h"

namespace kq::content {

namespace {

using roster::Quarry;
using roster::Row;

// Ticks in a day: kLongestRespawn is 7 * 518400 = 3628800. A spawn window may end exactly here.
constexpr std::uint64_t kDay = 518400;
constexpr std::int32_t kWorldReach = 1000000;
constexpr std::int64_t kWidestRoam = 100000;
constexpr std::uint64_t kLongestRespawn = 3628800;  // seven days
constexpr std::uint64_t kSmithUnit = 15;

// The quarry every retained and released hare yields, spawning at `spawn`.
Quarry hare_quarry(std::array<std::int32_t, 3> spawn) {
  // Compared as a whole with the document's quarry, so a hare that differs in one number is
  // refused.
  return Quarry{spawn, {82000, 93000}, {33000, 45000}, 7200, {{0, 108000}, {388800, kDay}},
                {"ingredient.hare", 1, 8, 1}, QuarryReward::damage_share};
}

struct Retained {
  std::uint64_t unit;
  RowKind kind;
  BodyKind body;
  // Empty for a row that must have no quarry. Names and routines are not held here, so a document
  // may change those.
  std::optional<std::array<std::int32_t, 3>> hare_spawn;
};
constexpr std::array<Retained, 6> kRetained = {{
    {3, RowKind::staff, BodyKind::body, std::nullopt},
    {4, RowKind::wolf, BodyKind::wolf, std::nullopt},
    {6, RowKind::hare, BodyKind::hare, std::array<std::int32_t, 3>{87500, 41000, 42000}},
    {7, RowKind::staff, BodyKind::orla, std::nullopt},
    {8, RowKind::wolf, BodyKind::wolf, std::nullopt},
    {9, RowKind::staff, BodyKind::oren, std::nullopt},
}};
// Units 10 to 14: hares at these spawns.
constexpr std::array<std::array<std::int32_t, 3>, 5> kReleasedSpawns = {{
    {83000, 41500, 42000},
    {92000, 42000, 42000},
    {88500, 44000, 42000},
    {89500, 35000, 42000},
    {86000, 34000, 42000},
}};

const Retained* retained_row(std::uint64_t unit) {
  for (const Retained& row : kRetained) {
    if (row.unit == unit) return &row;
  }
  return nullptr;
}

std::unexpected<Error> row_failure(std::uint64_t unit, std::string_view what) {
  return fail("roster row " + std::to_string(unit) + ": " + std::string(what));
}

// Counts bytes, 1 to 48, and takes printable ASCII, so tabs and letters outside ASCII are refused.
bool is_display_name(std::string_view text) {
  if (text.empty() || text.size() > 48) return false;
  return std::ranges::all_of(text, [](unsigned char c) { return c >= 0x20 && c <= 0x7E; });
}

bool within_reach(std::int32_t v) { return v >= -kWorldReach && v <= kWorldReach; }

// The low end must lie below the high one. 82000 to 182000 is exactly the widest roam and passes;
// 182001 fails.
bool roams_within(const std::array<std::int32_t, 2>& b) {
  return b[0] < b[1] && within_reach(b[0]) && within_reach(b[1]) &&
         std::int64_t{b[1]} - std::int64_t{b[0]} <= kWidestRoam;
}

Status check_quarry(std::uint64_t unit, const Quarry& q, const GoodsRegistry& goods) {
  if (q.spawn_windows.empty() || q.spawn_windows.size() > 4) return row_failure(unit, "spawn window count");
  for (std::size_t i = 0; i < q.spawn_windows.size(); ++i) {
    const auto& w = q.spawn_windows[i];
    // Windows are in order and may touch but not overlap: after [0, 108000] a start of 108000
    // passes and 100000 fails. None can run past the end of the day, so a span across it takes two
    // windows, as in hare_quarry.
    if (w[0] >= w[1] || w[1] > kDay || (i > 0 && w[0] < q.spawn_windows[i - 1][1])) {
      return row_failure(unit, "spawn window bounds/order");
    }
  }
  if (!roams_within(q.bounds_east) || !roams_within(q.bounds_north)) return row_failure(unit, "roaming bounds");
  // East and north are held to the roaming bounds, edges included; the third number is held to the
  // world's reach alone.
  const bool spawn_inside = std::ranges::all_of(q.spawn, within_reach) && q.spawn[0] >= q.bounds_east[0] &&
                            q.spawn[0] <= q.bounds_east[1] && q.spawn[1] >= q.bounds_north[0] &&
                            q.spawn[1] <= q.bounds_north[1];
  if (!spawn_inside) return row_failure(unit, "spawn outside its bounds");
  if (q.respawn_delay_ticks == 0 || q.respawn_delay_ticks > kLongestRespawn) return row_failure(unit, "respawn delay");
  const Good* good = find_good(goods, q.loot.good);
  if (!good) return row_failure(unit, "loot names a good missing from the registry: " + q.loot.good);
  // Food needs origin basis 1 among its bases; a good that is not food passes on its pack custody
  // alone.
  if (good->custody != Custody::pack || (good->food && std::ranges::find(good->food->origin_bases, 1) == good->food->origin_bases.end())) {
    return row_failure(unit, "loot good " + q.loot.good + " is not hunt loot");
  }
  // A numerator of zero, or one equal to the denominator, is allowed; a zero denominator is not.
  if (q.loot.denominator == 0 || q.loot.denominator > 1000 || q.loot.numerator > q.loot.denominator ||
      q.loot.quantity != 1) {
    return row_failure(unit, "loot chance or quantity");
  }
  return ok();
}

bool body_fits(RowKind kind, BodyKind body) {
  switch (kind) {
    case RowKind::staff:
      return body == BodyKind::body || body == BodyKind::orla || body == BodyKind::oren || body == BodyKind::jory;
    case RowKind::wolf:
      return body == BodyKind::wolf;
    case RowKind::hare:
      return body == BodyKind::hare;
  }
  return false;
}

// `previous` is the unit of the row before, or 0 for the first. Strictly rising units also rule
// out duplicates.
Status check_row(const Row& row, std::uint64_t previous, const GoodsRegistry& goods) {
  const std::uint64_t u = row.unit;
  if (u < 3 || u > 15 || u == 5) return row_failure(u, "unit outside 3 to 15 or a player unit");
  if (u <= previous) return row_failure(u, "duplicate or out of order");
  if (!body_fits(row.kind, row.body)) return row_failure(u, "body does not fit its kind");
  if (row.kind == RowKind::staff) {
    if (!row.name || !is_display_name(*row.name) || row.quarry) {
      return row_failure(u, "a staff row has a name and no quarry");
    }
    // A missing routine passes here; load_roster refuses it afterwards.
    if (row.routine && !is_content_id(*row.routine)) return row_failure(u, "routine reference");
  } else if (row.name || row.routine || row.quarry.has_value() != (row.kind == RowKind::hare)) {
    return row_failure(u, "a creature has no name or routine, and a hare its quarry");
  }
  // Runs before the fixed tables are compared, so a malformed quarry is reported by its own rule
  // and not as a changed row.
  if (row.quarry) KQ_TRY(check_quarry(u, *row.quarry, goods));
  if (const Retained* kept = retained_row(u)) {
    // For staff and wolves this is empty, which makes one comparison cover rows with and without a
    // quarry.
    const std::optional<Quarry> quarry =
        kept->hare_spawn ? std::optional<Quarry>(hare_quarry(*kept->hare_spawn)) : std::nullopt;
    if (row.kind != kept->kind || row.body != kept->body || row.quarry != quarry) {
      return fail("roster changed a retained row: unit " + std::to_string(u));
    }
  } else if (row.kind != RowKind::hare &&
             !(u == kSmithUnit && row.kind == RowKind::staff && row.body == BodyKind::jory &&
               row.routine == "cloverhollow_smith")) {
    return row_failure(u, "only a hare or Jory's row may join the roster yet");
  }
  if (u >= 10 && u <= 14) {
    // Unit 10 takes spawn 0 and unit 14 spawn 4; the range test above keeps the index inside the
    // array.
    if (row.kind != RowKind::hare || row.body != BodyKind::hare || row.quarry != hare_quarry(kReleasedSpawns[u - 10])) {
      return fail("roster changed a released row: unit " + std::to_string(u));
    }
  }
  return ok();
}

bool has_unit(const std::vector<Row>& rows, std::uint64_t unit) {
  return std::ranges::any_of(rows, [&](const Row& r) { return r.unit == unit; });
}

}  // namespace

std::string_view compiled_roster_text() {
  return {reinterpret_cast<const char*>(kRosterDocument), sizeof kRosterDocument};
}

Result<Roster> load_roster(std::string_view text, const GoodsRegistry& goods) {
  if (text.size() > kRosterBound) return fail("roster bound");
  roster::RawRoster raw = KQ_TRY(json::read<roster::RawRoster>(text));
  if (raw.schema != "velquor.v4.roster/1") return fail("roster schema");
  // Units 3 to 15 without 5 leave twelve, so a longer list could not be valid.
  if (raw.rows.size() > 12) return fail("roster row count");
  std::uint64_t previous = 0;
  for (std::size_t i = 0; i < raw.rows.size(); ++i) {
    const Row& row = raw.rows[i];
    KQ_TRY(check_row(row, previous, goods));
    if (row.kind == RowKind::staff) {
      if (!row.routine) return row_failure(row.unit, "a staff row names its routine");
      // Compares with earlier rows; a creature's routine is empty by now and cannot match.
      for (std::size_t j = 0; j < i; ++j) {
        if (raw.rows[j].routine == row.routine) {
          return row_failure(row.unit, "routine " + *row.routine + " is already row " +
                                           std::to_string(raw.rows[j].unit) + "'s");
        }
      }
    }
    previous = row.unit;
  }
  // The row checks cannot see a row that is absent, so presence is tested once they are done. Unit
  // 15 is not required.
  for (const Retained& kept : kRetained) {
    if (!has_unit(raw.rows, kept.unit)) return fail("roster lacks retained row " + std::to_string(kept.unit));
  }
  for (std::uint64_t unit = 10; unit <= 14; ++unit) {
    if (!has_unit(raw.rows, unit)) return fail("roster lacks released row " + std::to_string(unit));
  }
  // Units 6 and 10 to 14 give six hares, and a hare as unit 15 makes seven.
  const auto hares = static_cast<std::size_t>(
      std::ranges::count_if(raw.rows, [](const Row& r) { return r.kind == RowKind::hare; }));
  const auto [least, most] = raw.night_hares;
  if (least < 1 || most < least || most > hares) {
    return fail("roster night hares " + std::to_string(least) + " to " + std::to_string(most) +
                ": at least one, in order, and at most the " + std::to_string(hares) + " hare rows");
  }
  // The general rule above gives its own message first: with six hares 4 to 7 fails there, while 3
  // to 6 fails here.
  if (least != 4 || most != 6) return fail("roster changed the released night hares 4 to 6");
  return Roster{std::move(raw.rows), raw.night_hares};
}

std::optional<std::string_view> find_staff_routine(const Roster& roster, std::uint64_t unit) {
  for (const Row& row : roster.rows) {
    if (row.unit != unit) continue;
    // The view points into the roster's own string, so it must not outlive the roster.
    if (row.kind == RowKind::staff && row.routine) return std::string_view(*row.routine);
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> find_staff_unit_by_routine(const Roster& roster, std::string_view routine) {
  for (const Row& row : roster.rows) {
    if (row.kind == RowKind::staff && row.routine == routine) return row.unit;
  }
  return std::nullopt;
}

}  // namespace kq::content
