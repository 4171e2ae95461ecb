// Extraction of a verified package into a new stage directory: every declared file created
// new and proven against its digest while it is written, everything flushed, then the whole
// stage compared with the manifest and its public part admitted. The same checks run over the
// package's own bytes, for a tool that admits a package as a bootstrap would without unpacking
// it.
#pragma once

#include <filesystem>

#include "kq/base/error.h"
#include "kq/release/package/package_frame.h"
#include "kq/release/trust/trust_attempt.h"

namespace kq::release::package {

// Extracts `package` into `stage`, which must not exist yet (its parent must). The
// authorization must still be live and name the package's target, digest and length
// ("extraction requires identical live target"), and the package file it holds must be
// unchanged ("package changed before extraction"); the body is read through that descriptor.
// The stage is made in the directory that its path test holds, and every directory and file
// below it is made in its parent as held from the stage, so a directory swapped for a link
// meanwhile never leads a write elsewhere. Files whose names end in ".exe" are made executable:
// the launcher is started from them. Further texts: the publication check's, the ordinary-path
// texts for a link or a file where a directory of the stage is needed, "package parent",
// "stage identifier", the qualification cut's, "extracted file identity", "package trailing
// bytes", "stage parent", then those of verify_stage_inventory and verify_public_package. On
// failure the stage is left as far as it got, every file in it a prefix of its bytes in the
// package (a file whose bytes fail their digest is removed again); its owner removes it.
Status extract_package(const VerifiedPackage& package, const std::filesystem::path& stage,
                       const trust::TargetAuthorization& authorization);

// Every check of extract_package, run over the package's own bytes without writing them
// anywhere: the same authorization and package tests, the same reads of every declared file in
// manifest order, proven against its declared length and digest ("extracted file identity"),
// "package trailing bytes", then verify_release_tree over a view of the package as the tree the
// extraction would write (package_view.h), with the same texts. Nothing is made, so the texts
// of making and flushing a stage cannot come, nor the qualification cut point of a stage file.
// The package file is read through its descriptor once more, and the checks' reads of the files
// they look into again; nothing of it is copied but what a check holds while it reads.
Status check_package_extraction(const VerifiedPackage& package, const trust::TargetAuthorization& authorization);

}  // namespace kq::release::package
