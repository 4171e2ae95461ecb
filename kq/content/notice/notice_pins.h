// The identities the notice catalogue pins. They name content of the scene that carries the
// notice board (its era document, physical record and board model) and the catalogue's producer.
#pragma once

#include <string_view>

namespace kq::content {

inline constexpr std::string_view kNoticeProducerSha256 =
    "5d0c8e2a9f4b17e6c3a8d1f0b9e4c27a6d3f8b1e0c5a9d2f7b4e1c8a3d6f0b92";
inline constexpr std::string_view kNoticeSceneSha256 =
    "e13a7c5f0d9b2e84a6c1f3d7b0e9a2c5f8d4b1e7a0c3f6d9b2e5a8c1f4d7b0e3";
inline constexpr std::string_view kNoticePhysicalSha256 =
    "7f2b9d4e1a6c08f35b7d2e9a4c1f6b0d3e8a5c2f9b6d1e4a7c0f3b8d5e2a9c16";
inline constexpr std::string_view kNoticeModelSha256 =
    "a84e1f7c3b0d96e25f8a4c1d7b3e0f69c2d5a8e1b4f7c0d3a6e9b2f5c8d1a4e7";

}  // namespace kq::content
