// Staging a second release beside the active one, as the update helper of an installed release
// does, through the installation's own work records:
//
//   download work   the package copied new into state/cache/<sha256>.part
//   staging work    extracted into a stage of its own, state/staging/<identifier>, and checked
//   moving work     the checked stage renamed to releases/<sequence>-<sha256> and checked there
//   prepared        the release recorded as prepared, with the floor raised to it and a
//                   hand-off waiting for this process's end; the cache copy removed
//
// Every step is recorded before it changes the tree, so a helper stopped anywhere leaves a work
// that the next run of the bootstrap or of this helper undoes; a step that fails undoes it at
// once. Only a release whose tree passed every check is ever moved into place.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/release/installation/installation.h"
#include "kq/release/package/package_frame.h"
#include "kq/release/trust/trust_attempt.h"

namespace kq::update_helper {

// Stages the package at `package`, authorized by the release repository's metadata in
// `metadata`/metadata, as the prepared release of the installation at `root`, which
// `bootstrap_root` and `channel_json` (the documents its bootstrap has compiled in) open.
// A package whose launcher a bootstrap could never start, or whose interpreter resolves below
// `root` (check_package_launcher), is refused with that text before any work is recorded for
// it. Returns the release directory's name.
Result<std::string> stage_update(const std::filesystem::path& root,
                                 const std::filesystem::path& metadata,
                                 const std::filesystem::path& package, ByteView bootstrap_root,
                                 ByteView channel_json);

// The steps of stage_update once the package is read and judged: on the installation `open`,
// opened by the caller under the installation mutex, `package`, authorized by `authorization`,
// is recorded and staged as the prepared release, and the work is undone when a step fails.
// Judges nothing of the package itself. Returns the release directory's name.
Result<std::string> stage_verified_package(
    std::optional<release::installation::Installation>& open,
    const release::package::VerifiedPackage& package,
    const release::trust::TargetAuthorization& authorization);

}  // namespace kq::update_helper
