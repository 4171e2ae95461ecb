// Work records: every step that brings a release into the installation is recorded in the
// installation record's `work` before it changes the tree, so that a run that stops anywhere
// leaves a record saying what exists on disk. An interrupted admission is never resumed: the
// next run undoes it (clean_work_trees) and starts over.
//
//   stage_download       no work            -> staging (destination false)   cut stage_reserved
//   (extraction fills the stage directory; nothing is recorded)
//   record_move_intent   staging            -> moving (destination true)     cut move_intent
//   move_staged_work     stage renamed to the destination                     cut work_moved
//                        then: no work, the release recorded as active
//   clean_work_trees     any phase          -> cleaning_trees -> cleaning_cache -> no work
//                        (the stage, then the cache copy once no tree of the work is left,
//                        deleted before the first of these writes, so that a disk the work
//                        filled has room for them)
#pragma once

#include <filesystem>
#include <string_view>

#include "kq/base/error.h"
#include "kq/release/installation/installation.h"
#include "kq/release/installation/release_manifest.h"
#include "kq/release/package/package_frame.h"
#include "kq/release/trust/trust_attempt.h"

namespace kq::release::installation {

// Evaluates the qualification cut point `cut` with the pending work's id, or the installation
// id when no work is recorded, as the attempt text.
Status mutation_cut(const Installation& installation, std::string_view cut);

// The release a verified package becomes once it is admitted: `bytes` long, its target
// authorization's ownership proven by `receipt`.
Result<Release> release_of(const package::VerifiedPackage& package, std::uint64_t bytes,
                           TargetReceipt receipt);

// Records a new work for the seed package and returns its stage directory (not made: extraction
// makes it). Only the seed is staged, only while no work and no active release is recorded.
Result<std::filesystem::path> stage_download(Installation& installation,
                                             const package::VerifiedPackage& package,
                                             const trust::TargetAuthorization& authorization,
                                             WorkSource source);

// Records that the staged work is about to move to its destination, which must not exist.
Status record_move_intent(Installation& installation, const package::VerifiedPackage& package,
                          const std::filesystem::path& stage);

// Moves a verified stage into releases/ and records it as the active release, with the realm
// and the release floor taken from it.
Result<Release> move_staged_work(Installation& installation, const package::VerifiedPackage& package,
                                 const std::filesystem::path& stage,
                                 const trust::TargetAuthorization& authorization);

// Removes what a pending work left (its stage, its destination tree, its download cache file),
// each deletion durable before the next, and clears the work. The stage, and then the download
// cache file when no destination tree exists, are deleted before any record is written.
Status clean_work_trees(Installation& installation);

}  // namespace kq::release::installation
