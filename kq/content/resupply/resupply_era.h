// The resupply era: the provisioner takes up trade in the village after the hunt. Her
// appearance joins the scene, three Home 6 door leaves leave the static geometry, the workday's
// offer is carried over in copper beside her two offers, and with the private payload her terms
// and working day are checked and kept.
#pragma once

#include <cstdint>
#include <filesystem>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/content/chain/content_set.h"
#include "kq/content/resupply/resupply_records.h"

namespace kq::content::resupply {

// The era step the dispatcher calls for "velquor.v4.resupply-era/1".
Result<ContentSet> check_resupply_era(const std::filesystem::path& path, Bytes bytes,
                                      std::uint8_t depth, bool full_load);

// Everything after the predecessor is loaded: `predecessor` is the set the dispatcher gave for
// the era's predecessor pin, `root` the era's canonical pack root, `era` the checked
// descriptor and `bytes` its document.
Result<ContentSet> admit_resupply_era(ContentSet predecessor, const std::filesystem::path& root,
                                      Era era, ByteView bytes, bool full_load);

// The descriptor rules tested before any file is opened.
Status check_resupply_descriptor(const Era& era);

}  // namespace kq::content::resupply
