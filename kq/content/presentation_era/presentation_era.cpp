/*
 * Admits an era document that pins a settings file and a predecessor, and returns the
 * predecessor's content set with new settings and this era as its current identity. The document
 * and its settings are judged first, then the chain below is loaded one level deeper. The set is
 * changed after the last check, so a failure gives an error and no half-changed set.
 */
#include "kq/content/presentation_era/presentation_era.h"

#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/manifest/presentation_settings.h"
#include "kq/content/workday_era/era_root.h"

namespace kq::content::presentation {

Result<ContentSet> check_presentation_era(const std::filesystem::path& path, Bytes bytes,
                                          std::uint8_t depth, bool full_load) {
  const Era era = KQ_TRY(read_presentation_era(as_text(bytes)));
  // Tests the size the pin states, so 1025 is refused before the file is opened.
  if (era.schema != kEraSchema || era.settings.bytes > kSettingsPinBound) {
    return fail("presentation envelope schema/bound");
  }
  const std::filesystem::path root = KQ_TRY(canonical_parent(path, "presentation parent"));
  Settings settings;
  {
    const Bytes settings_bytes = KQ_TRY(reserve_pinned_asset(root, era.settings));
    settings = KQ_TRY(check_presentation_settings(settings_bytes));
  }

  KQ_TRY(verify_pinned_asset(root, era.predecessor));
  ContentSet set = KQ_TRY(check_pinned_predecessor(root, era.predecessor,
                                                   static_cast<std::uint8_t>(depth + 1), full_load));
  if (hex_text(set.current_identity) != era.predecessor.sha256) {
    return fail("presentation predecessor identity");
  }
  const Identity identity = sha256_digest(bytes);
  if (!set.workday) return fail("presentation requires workday predecessor");
  if (!is_loaded_record_digest(*set.workday, set.current_identity)) {
    return fail("presentation predecessor membership");
  }

  // Built before current_identity is overwritten, as it needs the predecessor's identity.
  const Link link{set.current_identity, identity};
  set.workday->admitted_links.push_back(link);
  set.workday->ancestry_links.push_back(link);
  set.current_identity = identity;
  set.settings = std::move(settings);
  return set;
}

}  // namespace kq::content::presentation
