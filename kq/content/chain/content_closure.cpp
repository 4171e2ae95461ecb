/*
 * Admits a content chain in a fixed order: the embedded calendar loads, the chain is walked from
 * its newest document, and the rules spanning the chain run on the resulting set. The public
 * overloads differ only in which documents, files and notice sources they supply. A failing step
 * returns its error at once, and the set is handed along by value, gaining the selected notice
 * catalogue on the way.
 */
#include "kq/content/chain/content_closure.h"

#include "kq/content/chain/content_era.h"
#include "kq/content/hours/hours_routines.h"
#include "kq/content/notice/notice_placement.h"

namespace kq::content {

namespace {

Result<ContentSet> check_closure_of(EmbeddedDocuments& documents, const platform::FileTree& tree,
                                    const std::filesystem::path& path) {
  KQ_TRY(documents.calendar());
  ContentSet set = KQ_TRY(check_content_era(tree, path, 0, false));
  return check_closure_rules(documents, compiled_notice_sources(), std::move(set));
}

}  // namespace

Result<ContentSet> check_content_closure(EmbeddedDocuments& documents, const std::filesystem::path& path) {
  return check_closure_of(documents, platform::disk_tree(), path);
}

Result<ContentSet> check_content_closure(const std::filesystem::path& path) {
  return check_closure_of(embedded_documents(), platform::disk_tree(), path);
}

Result<ContentSet> check_content_closure(const platform::FileTree& tree, const std::filesystem::path& path) {
  return check_closure_of(embedded_documents(), tree, path);
}

Result<ContentSet> check_closure_rules(ContentSet set) {
  return check_closure_rules(embedded_documents(), compiled_notice_sources(), std::move(set));
}

Result<ContentSet> check_closure_rules(EmbeddedDocuments& documents, const NoticeSources& notices, ContentSet set) {
  // The notice identity: the current identity, or the loaded era it descends from.
  Identity notice_identity = set.current_identity;
  // Without a workday, or when no ancestor is found, the current identity stands.
  if (set.workday) {
    if (auto ancestor = find_loaded_ancestor(*set.workday, set.current_identity)) notice_identity = *ancestor;
  }
  std::optional<notice::Catalogue> catalogue = KQ_TRY(load_selected_notice_catalogue(notice_identity, notices));
  if (catalogue) {
    // Placement is checked before the catalogue is moved into the workday, as `catalogue` must not
    // be read after that move.
    KQ_TRY(check_notice_placement(*catalogue, set, notices.pins));
    if (!set.workday) return fail("notice workday content absent");
    set.workday->notice_catalogue = std::move(catalogue);
  }
  KQ_TRY(check_hours_routines(set, documents));
  return set;
}

}  // namespace kq::content
