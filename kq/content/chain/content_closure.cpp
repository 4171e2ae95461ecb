#include "kq/content/chain/content_closure.h"

#include "kq/content/chain/content_era.h"

namespace kq::content {

Result<ContentSet> check_content_closure(EmbeddedDocuments& documents, const std::filesystem::path& path) {
  KQ_TRY(documents.calendar());
  ContentSet set = KQ_TRY(check_content_era(path, 0, false));
  return check_closure_rules(std::move(set));
}

Result<ContentSet> check_content_closure(const std::filesystem::path& path) {
  return check_content_closure(embedded_documents(), path);
}

Result<ContentSet> check_closure_rules(ContentSet set) {
  // The notice identity: the current identity, or the loaded era it descends from.
  Identity notice_identity = set.current_identity;
  if (set.workday) {
    if (auto ancestor = find_loaded_ancestor(*set.workday, set.current_identity)) notice_identity = *ancestor;
  }
  // No compiled-in notice catalogue is selectable yet, so no identity selects one and the
  // placement and workday rules of a selected catalogue do not arise.
  (void)notice_identity;
  // The service hours are checked against the staff routines of a workday part; a chain without
  // one has no routines to check.
  if (set.workday) return fail("service hours not supported yet");
  return set;
}

}  // namespace kq::content
