// The player recovery era: the recovery terms and the recovery cohort of a pack must be exactly
// the compiled-in ones, and the cohort must fit the melee rules of the chain. It stands
// directly on the depot era and has no presentation of its own.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/content/chain/content_set.h"
#include "kq/content/recovery/recovery_records.h"

namespace kq::content::recovery {

inline constexpr std::string_view kEraSchema = "velquor.v4.player-recovery-era/1";
inline constexpr std::uint64_t kTermsBound = 8192;
inline constexpr std::uint64_t kCohortBound = 4096;

// What the cohort check reads of the chain's melee rules.
struct MeleeRules {
  bool qualification_only = false;
  std::uint16_t sword_base_damage = 0;
  std::uint16_t sword_critical_multiplier_percent = 0;
  std::uint16_t wolf_hp = 0;
  std::array<std::int32_t, 2> bounds_east{};   // minimum, maximum
  std::array<std::int32_t, 2> bounds_north{};  // minimum, maximum
};

// The era step the dispatcher calls for "velquor.v4.player-recovery-era/1".
Result<ContentSet> check_recovery_era(const std::filesystem::path& path, Bytes bytes,
                                      std::uint8_t depth, bool full_load);

// Everything after the predecessor is loaded (`root` is the era's canonical pack root).
Result<ContentSet> admit_recovery_era(ContentSet predecessor, const std::filesystem::path& root,
                                      const Era& era, ByteView bytes);

// The pack's terms, read and compared with the compiled-in terms by value.
Result<Terms> check_recovery_terms(std::string_view bytes);
Status compare_recovery_terms(const Terms& terms);

// The pack's cohort, compared with the compiled-in cohort and held to the melee rules.
Result<Cohort> check_recovery_cohort(std::string_view bytes, const MeleeRules& melee);
// How many deaths the hit points allow: (remaining - 1) / hit + (new - 1) / hit, in 16 bits.
// Refused when a hit point count is 0 or the hit is 0.
Status check_finite_death_derivation(const Cohort& cohort);

// The compiled-in documents' texts.
std::string_view compiled_recovery_terms_text();
std::string_view compiled_recovery_cohort_text();

}  // namespace kq::content::recovery
