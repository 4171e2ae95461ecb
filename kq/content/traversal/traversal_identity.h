// The traversal eras the program admits: eight identity rows, each pinning an era document, its
// predecessor, presentation, selection and physical record by SHA-256, with the row counts and
// limits of the era, and the further digests that the comparisons of particular eras require.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "kq/base/sha256.h"

namespace kq::content::traversal {

struct Identity {
  std::string_view era_sha256;
  std::string_view predecessor_sha256;
  std::string_view presentation_sha256;
  std::string_view selection_sha256;
  std::string_view physical_sha256;
  std::uint64_t floors = 0;
  std::uint64_t solids = 0;
  std::uint64_t climb_faces = 0;
  std::uint64_t waters = 0;
  std::uint64_t max_assets = 0;
  std::uint64_t placement_limit = 0;
};

// The rows by role.
enum Row : std::size_t {
  kFirstBranchA = 0,
  kClimbA = 1,
  kFirstBranchB = 2,
  kClimbB = 3,
  kWaterEra = 4,
  kReadingEra = 5,
  kDominoEra = 6,
  kOldWarrensEra = 7,
};

struct Station {
  std::string_view placement;
  std::string_view model_sha256;
  std::uint64_t model_bytes = 0;
  std::uint64_t solids = 0;
  std::array<double, 3> position{};
  double yaw = 0;
};

// Every digest is 64 lower-case hexadecimal characters, compared as text.
struct Constants {
  std::array<Identity, 8> rows;
  // The domino era's provenance.
  std::string_view dominoes_sets_sha256;
  // The reading era's stations and books.
  std::array<Station, 2> stations;
  std::string_view stations_record_sha256;
  std::string_view books_record_sha256;
  std::string_view gate_sha256;
  // The tabletop adoption.
  std::string_view tabletop_sets_sha256;
  std::string_view reach_source_sha256;
  std::string_view tableware_sha256;
  // The Old Warrens era's provenance.
  std::string_view managed_packet_sha256;

  // The identities the comparisons name, all taken from the rows so they cannot disagree: the
  // chain root is the predecessor shared by the first era of each branch.
  std::string_view chain_root() const { return rows[kFirstBranchA].predecessor_sha256; }
  std::string_view era(Row row) const { return rows[row].era_sha256; }
};

// The program's table: the digests of the shipped traversal content. A row whose era the content
// does not hold has empty digests, which no document matches.
const Constants& traversal_constants();

struct FoundRow {
  std::size_t index = 0;
  const Identity* row = nullptr;
};
// The row whose `era_sha256` is the lower-case hexadecimal text of `digest`, searched in order.
std::optional<FoundRow> traversal_era_index(const Digest& digest, const Constants& constants);
inline std::optional<FoundRow> traversal_era_index(const Digest& digest) {
  return traversal_era_index(digest, traversal_constants());
}

}  // namespace kq::content::traversal
