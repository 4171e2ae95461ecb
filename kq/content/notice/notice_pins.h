// The identities the notice catalogue pins. They name content of the scene that carries the
// notice board (its era document, physical record and board model), which the build takes from
// the reference pack, and the catalogue's producer.
#pragma once

#include <string_view>

#include "kq/content/reference_pins.h"

namespace kq::content {

inline constexpr std::string_view kNoticeProducerSha256 =
    "5d0c8e2a9f4b17e6c3a8d1f0b9e4c27a6d3f8b1e0c5a9d2f7b4e1c8a3d6f0b92";
inline constexpr std::string_view kNoticeSceneSha256 = reference::kNoticeScene;
inline constexpr std::string_view kNoticePhysicalSha256 = reference::kNoticePhysical;
inline constexpr std::string_view kNoticeModelSha256 = reference::kNoticeModel;

}  // namespace kq::content
