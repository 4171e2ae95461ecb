/*
 * Admits a melee era by running the cheap checks first: the flags of the envelope, then the pinned
 * files, then the whole chain below. The content set loaded from the predecessor is extended in
 * place and returned with this era as its newest identity.
 */
#include "kq/content/melee/melee_era.h"

#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/workday_era/era_root.h"

namespace kq::content::melee {

namespace {

// The candidate is authored against a catalogue of exactly two items.
constexpr std::size_t kCatalogueItems = 2;

}  // namespace

Result<ContentSet> check_melee_era(const std::filesystem::path& path, Bytes bytes, std::uint8_t depth,
                                   bool full_load) {
  Era era = KQ_TRY(json::read<Era>(as_text(bytes)));
  // An envelope refused here has cost no file access.
  if (era.schema != kEraSchema || !era.qualification_only || era.physical_contact_passed ||
      era.native_adoption || era.seed == 0) {
    return fail("combat candidate envelope");
  }
  const std::filesystem::path root = KQ_TRY(canonical_parent(path, "melee parent"));
  Bytes definitions_bytes = KQ_TRY(reserve_pinned_asset(root, era.definitions));
  Definitions definitions = KQ_TRY(check_melee_definitions(definitions_bytes));
  for (const FilePin* pin : {&era.predecessor, &era.sword_held, &era.sword_world, &era.heavy_motion,
                             &era.wolf_model, &era.wolf_motion}) {
    KQ_TRY(verify_pinned_asset(root, *pin));
  }

  ContentSet set = KQ_TRY(check_pinned_predecessor(root, era.predecessor,
                                                   static_cast<std::uint8_t>(depth + 1), full_load));
  // The pin covered the file's bytes; this compares the identity that the loaded chain reports for
  // itself.
  if (hex_text(set.current_identity) != era.predecessor.sha256) {
    return fail("melee predecessor identity");
  }
  // The digest covers the bytes as received, so even a change of spacing gives another identity.
  const Identity envelope_digest = sha256_digest(bytes);
  // Must precede the next test, which dereferences the workday part.
  if (!set.workday) return fail("melee requires workday");
  if (set.workday->melee_part || set.equipment_catalogues.empty() ||
      set.equipment_catalogues.back().definitions.items.size() != kCatalogueItems) {
    return fail("melee source definition/profile");
  }

  // The link and the part below both need the predecessor's identity, so `current_identity` is
  // overwritten last.
  set.workday->admitted_links.push_back({set.current_identity, envelope_digest});
  set.workday->melee_part = MeleePart{.identity = envelope_digest,
                                      .era_root = root,
                                      .era = std::move(era),
                                      .definitions = std::move(definitions),
                                      .definitions_bytes = std::move(definitions_bytes),
                                      .predecessor = set.current_identity};
  set.current_identity = envelope_digest;
  return set;
}

}  // namespace kq::content::melee
