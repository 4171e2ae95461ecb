// The presentation era of the reference pack: a settings document and the era that pins it.
#pragma once

#include <cstdint>
#include <string>

#include "tools/content-pack/content_pack.h"

namespace kq::content_pack {

// A presentation settings document of the given vertical field of view.
std::string presentation_settings(std::uint32_t vertical_fov_millidegrees);

// Adds, above the pack's root (which must hold a workday era), the settings document at
// `settings_path` and a presentation era at `era_path` that pins it and the pack's root; the era
// becomes the root.
void add_presentation_era(Pack& pack, std::uint32_t vertical_fov_millidegrees = 60000,
                          const std::string& era_path = "presentation-era.json",
                          const std::string& settings_path = "presentation/settings.json");

}  // namespace kq::content_pack
