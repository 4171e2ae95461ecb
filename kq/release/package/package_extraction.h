// Extraction of a verified package into a new stage directory: every declared file created
// new and proven against its digest while it is written, everything flushed, then the whole
// stage compared with the manifest and its public part admitted.
#pragma once

#include <filesystem>

#include "kq/base/error.h"
#include "kq/release/package/package_frame.h"
#include "kq/release/trust/trust_attempt.h"

namespace kq::release::package {

// Extracts `package` into `stage`, which must not exist yet (its parent must). The
// authorization must still be live and name the package's target, digest and length
// ("extraction requires identical live target"), and the package file it holds must be
// unchanged ("package changed before extraction"); the body is read through that descriptor. Files whose names end in ".exe" are made executable:
// the launcher is started from them. Further texts: the publication check's, "package parent",
// "stage identifier", the qualification cut's, "extracted file identity", "package trailing
// bytes", "stage parent", then those of verify_stage_inventory and verify_public_package. On
// failure the stage is left as far as it got; its owner removes it.
Status extract_package(const VerifiedPackage& package, const std::filesystem::path& stage,
                       const trust::TargetAuthorization& authorization);

}  // namespace kq::release::package
