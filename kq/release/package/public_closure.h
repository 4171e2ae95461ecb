// The proof that a package carries only public content: its launch record and content chain
// are tied to the manifest, and every file it declares is reached from the public content
// documents or is one of the program files, while no private content pinned by those documents
// is reachable from them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "kq/base/error.h"
#include "kq/platform/file_tree.h"
#include "kq/release/records/package_manifest.h"

namespace kq::release::package {

inline constexpr std::uint64_t kPublicDocumentBound = 67108864;
inline constexpr std::uint32_t kPublicClosureDepthLimit = 33;

// Loads the public package named by the manifest's `launch` below `root`, admits its content
// chain ("public content closure refused"), ties world, profile, content identity and realm
// namespace to the manifest ("package public tuple mismatch"), walks the public documents, and
// requires every declared file to be public or a program file ("non-public package payload").
Status verify_public_package(const std::filesystem::path& root, const Manifest& manifest);
// The same of the tree `root` names in `tree` (platform/file_tree.h): every file it reads, the
// content chain's too, is that tree's.
Status verify_public_package(const platform::FileTree& tree, const std::filesystem::path& root,
                             const Manifest& manifest);

// Reads the document at `relative` below `root` (once: a path already public succeeds at once),
// records it and every file it pins as public, the private content it names as private (ASCII
// lower-cased), and walks the documents it pins one level deeper. Texts: "public closure depth"
// (depth 33 or more), "public path", the path grammar's, the file reader's, the JSON reader's,
// "private content pin", "private payload reached public closure".
Status check_public_closure(const std::filesystem::path& root, std::string_view relative,
                            std::set<std::string>& public_paths,
                            std::set<std::string>& private_paths, std::uint32_t depth);

}  // namespace kq::release::package
