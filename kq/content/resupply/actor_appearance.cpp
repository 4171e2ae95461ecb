/*
 * Accepts an appearance only for a roster actor with the orla body, the one fit and joint count,
 * and ten modules with distinct digests.
 */
#include "kq/content/resupply/actor_appearance.h"

#include <set>

#include "kq/content/resupply/resupply_terms.h"

namespace kq::content::resupply {

Status check_actor_appearance(const Appearance& appearance) {
  return check_actor_appearance(appearance, embedded_documents());
}

Status check_actor_appearance(const Appearance& a, EmbeddedDocuments& documents) {
  constexpr const char* kBound = "Orla appearance identity/module bound";
  if (a.schema != kAppearanceSchema) return fail(kBound);
  const auto row = KQ_TRY(find_staff_row(a.actor, documents));
  // The row is tested first, because an actor missing from the roster, such as 99, leaves it
  // empty.
  if (!row || row->body != BodyKind::orla || a.fit != "female_adult_thin" || a.joints != 54 ||
      a.modules.size() != 10) {
    return fail(kBound);
  }
  // Holds views into a.modules, which outlives the set; one repeated digest leaves nine entries.
  std::set<std::string_view> digests;
  for (const FilePin& module : a.modules) digests.insert(module.sha256);
  if (digests.size() != 10) return fail(kBound);
  return {};
}

}  // namespace kq::content::resupply
