// The workday era step: admits the village's working day above the equipment eras. It checks the
// new presentation under the body, motion and physical policy the chain approved, the doors, the
// offers and, with the private-payload flag set, the definitions, and adds the workday part.
#pragma once

#include <cstdint>
#include <filesystem>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/content/chain/content_set.h"
#include "kq/content/chain/file_pin.h"
#include "kq/json/codec.h"

namespace kq::content::workday {

inline constexpr std::string_view kEraSchema = "velquor.v4.workday-era/1";

// The era step the dispatcher selects for "velquor.v4.workday-era/1".
Result<ContentSet> check_workday_era(const std::filesystem::path& path, Bytes bytes,
                                     std::uint8_t depth, bool full_load);

}  // namespace kq::content::workday
