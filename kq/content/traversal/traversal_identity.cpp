/*
 * Holds the program's table of admitted traversal eras as a compile-time constant and finds an
 * era's row by the text of its digest. The lookup takes the table as an argument, so a test can
 * search one of its own.
 */
#include "kq/content/traversal/traversal_identity.h"

#include <string>

#include "kq/content/chain/content_digest.h"

namespace kq::content::traversal {

namespace {

// The counts and limits of each era are fixed; the digests come with the shipped content.
constexpr Identity counts(std::uint64_t floors, std::uint64_t solids, std::uint64_t climb_faces,
                          std::uint64_t waters, std::uint64_t max_assets,
                          std::uint64_t placement_limit) {
  Identity row;
  row.floors = floors;
  row.solids = solids;
  row.climb_faces = climb_faces;
  row.waters = waters;
  row.max_assets = max_assets;
  row.placement_limit = placement_limit;
  return row;
}

constexpr Station station(std::string_view placement, std::uint64_t model_bytes, std::uint64_t solids,
                          std::array<double, 3> position, double yaw) {
  Station s;
  s.placement = placement;
  s.model_bytes = model_bytes;
  s.solids = solids;
  s.position = position;
  s.yaw = yaw;
  return s;
}

constexpr Constants program_constants() {
  Constants c;
  // A row's position is its role, so the order must follow the Row enumerators. Counts alone do
  // not identify an era: rows 5 and 6 have the same ones.
  c.rows = {counts(17910, 84529, 0, 0, 209, 2075), counts(17912, 84529, 45, 0, 209, 2075),
            counts(18925, 84529, 0, 0, 209, 2075), counts(19240, 84529, 45, 0, 209, 2075),
            counts(20210, 94239, 45, 1, 269, 2209), counts(20210, 94847, 45, 1, 271, 2211),
            counts(20210, 94847, 45, 1, 271, 2211), counts(21051, 98200, 45, 1, 287, 2227)};
  // The yaws equal 3π/2 and π/2.
  c.stations = {station("crescent_dice.bookshelf", 2504472, 480, {23.138, 42.31, -6.73}, 4.71238898038469),
                station("crescent_dice.lectern", 2449548, 128, {26.4, 42.31, -2.1}, 1.5707963267948966)};
  return c;
}

constexpr Constants kProgramConstants = program_constants();

}  // namespace

const Constants& traversal_constants() { return kProgramConstants; }

// The result points into `constants`, so the table must outlive it; a temporary table would leave
// the pointer dangling. If two rows held the same digest, the lower index would win.
std::optional<FoundRow> traversal_era_index(const Digest& digest, const Constants& constants) {
  const std::string text = hex_text(digest);
  for (std::size_t i = 0; i < constants.rows.size(); ++i) {
    if (constants.rows[i].era_sha256 == text) return FoundRow{i, &constants.rows[i]};
  }
  return std::nullopt;
}

}  // namespace kq::content::traversal
