/*
 * Steps a recovery era: it reads the era document, loads the pinned predecessor and adds a
 * recovery part to the predecessor's content set. The terms and the cohort must each equal a
 * reference compiled into the program, and the cohort must also fit the predecessor's melee rules.
 * check_recovery_era does the file and chain work, then admit_recovery_era tests the predecessor's
 * state and the two pinned documents. The set is changed only after every check has passed.
 */
#include "kq/content/recovery/recovery_era.h"

#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/recovery/recovery_cohort_document.h"
#include "kq/content/recovery/recovery_terms_document.h"
#include "kq/content/workday_era/era_root.h"

namespace kq::content::recovery {

namespace {

// Both counts are compared for equality, so a predecessor with more is refused as well as one with
// fewer.
constexpr std::size_t kPlacementCount = 154;
constexpr std::size_t kDoorCount = 7;

std::string_view text_of(const unsigned char* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Narrows the melee definitions to the values that check_recovery_cohort compares.
MeleeRules melee_rules_of(const melee::Definitions& d) {
  return {.qualification_only = d.qualification_only,
          .sword_base_damage = d.sword.base_damage,
          .sword_critical_multiplier_percent = d.sword.critical_multiplier_percent,
          .wolf_hp = d.wolf_hp,
          .bounds_east = d.bounds_east,
          .bounds_north = d.bounds_north};
}

}  // namespace

std::string_view compiled_recovery_terms_text() {
  return text_of(kRecoveryTermsDocument, sizeof kRecoveryTermsDocument);
}
std::string_view compiled_recovery_cohort_text() {
  return text_of(kRecoveryCohortDocument, sizeof kRecoveryCohortDocument);
}

Status compare_recovery_terms(const Terms& terms) {
  // Decoded records are compared, not bytes, so a difference in JSON layout alone is accepted.
  const Terms reference = KQ_TRY(json::read<Terms>(compiled_recovery_terms_text()));
  if (!(reference == terms)) return fail("recovery receiving selection differs");
  return {};
}

Result<Terms> check_recovery_terms(std::string_view bytes) {
  if (bytes.size() > kTermsBound) return fail("recovery terms reservation");
  Terms terms = KQ_TRY(json::read<Terms>(bytes));
  KQ_TRY(compare_recovery_terms(terms));
  return terms;
}

Status check_finite_death_derivation(const Cohort& c) {
  // (remaining - 1) and (new - 1) would wrap for 0 hit points, and a hit of 0 divides by zero:
  // neither describes a finite encounter.
  if (c.original_wolf_remaining_hp == 0 || c.new_wolf_hp == 0 || c.minimum_surviving_hit == 0) {
    return fail("recovery finite death derivation");
  }
  const std::uint16_t hit = c.minimum_surviving_hit;
  // (hp - 1) / hit is how many hits a wolf takes and still lives. With 10 and 7 hit points and a
  // hit of 3 this gives 9 / 3 + 6 / 3 = 5. The 1 is subtracted because a hit that brings the wolf
  // to exactly 0 kills it: 9 hit points survive two such hits, not three.
  const std::uint16_t deaths = static_cast<std::uint16_t>(
      (c.original_wolf_remaining_hp - 1) / hit + (c.new_wolf_hp - 1) / hit);
  if (deaths != c.maximum_lifetime_player_deaths) return fail("recovery finite death derivation");
  return {};
}

Result<Cohort> check_recovery_cohort(std::string_view bytes, const MeleeRules& melee) {
  if (bytes.size() > kCohortBound) return fail("recovery cohort reservation");
  Cohort cohort = KQ_TRY(json::read<Cohort>(bytes));
  const Cohort reference = KQ_TRY(json::read<Cohort>(compiled_recovery_cohort_text()));
  constexpr const char* kDiffers = "recovery cohort differs from the selected finite encounter";
  if (!(cohort == reference)) return fail(kDiffers);
  const std::int32_t east = cohort.spawn[0];
  const std::int32_t north = cohort.spawn[1];
  // Equality with the reference does not show that the cohort suits this predecessor, so it is
  // held to the melee rules too. A critical multiplier under 100 percent would make a critical
  // weaker than the base damage, which then would not be the minimum hit. The spawn may lie on the
  // bounds themselves.
  if (cohort.new_wolf_hp != melee.wolf_hp || cohort.minimum_surviving_hit != melee.sword_base_damage ||
      melee.sword_critical_multiplier_percent < 100 || !melee.qualification_only ||
      east < melee.bounds_east[0] || east > melee.bounds_east[1] || north < melee.bounds_north[0] ||
      north > melee.bounds_north[1]) {
    return fail(kDiffers);
  }
  KQ_TRY(check_finite_death_derivation(cohort));
  return cohort;
}

Result<ContentSet> check_recovery_era(const std::filesystem::path& path, Bytes bytes,
                                      std::uint8_t depth, bool full_load) {
  const Era era = KQ_TRY(json::read<Era>(as_text(bytes)));
  // The pinned lengths are bounded here, before the predecessor is walked or either document is
  // read.
  if (era.schema != kEraSchema || era.terms.bytes > kTermsBound || era.cohort.bytes > kCohortBound) {
    return fail("recovery era reservation");
  }
  const std::filesystem::path root = KQ_TRY(canonical_parent(path, "recovery root"));
  KQ_TRY(verify_pinned_asset(root, era.predecessor));
  ContentSet predecessor = KQ_TRY(check_pinned_predecessor(
      root, era.predecessor, static_cast<std::uint8_t>(depth + 1), full_load));
  return admit_recovery_era(std::move(predecessor), root, era, bytes);
}

Result<ContentSet> admit_recovery_era(ContentSet set, const std::filesystem::path& root,
                                      const Era& era, ByteView bytes) {
  // The loaded set must end at the same identity the era document pins.
  if (hex_text(set.current_identity) != era.predecessor.sha256) {
    return fail("recovery predecessor identity");
  }
  if (!set.workday) return fail("recovery requires workday");
  WorkdayPart& w = *set.workday;
  if (!w.resupply_part || !w.resupply_part->depot) return fail("recovery requires depot");
  // An existing recovery part means the era was already applied. The current identity must be the
  // depot's, so no other era may lie between the depot and this one. The dereference relies on the
  // depot test above.
  if (w.recovery_part || set.current_identity != *w.resupply_part->depot ||
      set.manifest.placements.size() != kPlacementCount ||
      current_doors(w).doors.size() != kDoorCount) {
    return fail("recovery exact predecessor closure");
  }

  const Bytes terms_bytes = KQ_TRY(reserve_pinned_asset(root, era.terms));
  Terms terms = KQ_TRY(check_recovery_terms(as_text(terms_bytes)));
  const Bytes cohort_bytes = KQ_TRY(reserve_pinned_asset(root, era.cohort));
  if (!w.melee_part) return fail("recovery requires melee");
  Cohort cohort = KQ_TRY(check_recovery_cohort(as_text(cohort_bytes), melee_rules_of(w.melee_part->definitions)));

  // The identity is the digest of the era document's own bytes, so a change in spacing alone gives
  // another identity.
  const Digest identity = sha256_digest(bytes);
  RecoveryPart part;
  part.identity = identity;
  part.terms = std::move(terms);
  part.cohort = std::move(cohort);
  // Has to be taken before current_identity is overwritten below, or the part would name itself as
  // its predecessor.
  part.predecessor_identity = set.current_identity;
  w.recovery_part = std::move(part);
  set.current_identity = identity;
  return set;
}

}  // namespace kq::content::recovery
