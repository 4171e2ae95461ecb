// Admission of a whole content chain: the newest era document is read, each era step loads its
// predecessor one level deeper down to the root content manifest, and the rules that span the
// whole chain run once it is loaded.
#pragma once

#include <filesystem>

#include "kq/base/error.h"
#include "kq/content/chain/content_set.h"
#include "kq/content/chain/embedded_documents.h"
#include "kq/content/notice/notice_selection.h"
#include "kq/platform/file_tree.h"

namespace kq::content {

// Admits the chain whose newest document is `path` (as the caller gives it). The embedded realm
// calendar must load first (nothing is read from `path` otherwise); the chain is then walked
// with `full_load` clear and finished by the closure rules. Gives the set of the whole chain or
// the first broken rule.
Result<ContentSet> check_content_closure(const std::filesystem::path& path);
// The same against a registry of the caller's.
Result<ContentSet> check_content_closure(EmbeddedDocuments& documents, const std::filesystem::path& path);
// The same over the files of `tree` (platform/file_tree.h) rather than the directory on disk.
Result<ContentSet> check_content_closure(const platform::FileTree& tree, const std::filesystem::path& path);

// The rules that span the loaded chain: the selected notice catalogue and its placement, and the
// service hours against the staff routines.
Result<ContentSet> check_closure_rules(ContentSet set);
// The same against a registry and notice sources of the caller's.
Result<ContentSet> check_closure_rules(EmbeddedDocuments& documents, const NoticeSources& notices, ContentSet set);

}  // namespace kq::content
