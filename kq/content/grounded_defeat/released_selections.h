// The released files a grounded defeat descriptor may select, each by its length and SHA-256.
#pragma once

#include <cstdint>
#include <string_view>

namespace kq::content::grounded_defeat {

struct ReleasedFile {
  std::uint64_t bytes = 0;
  std::string_view sha256;  // 64 lower-case hexadecimal characters
};

struct ReleasedSelections {
  // The two predecessor era documents; only the first admits a wall contact model.
  ReleasedFile wall_predecessor;
  ReleasedFile other_predecessor;
  ReleasedFile crouch;
  // The two prone models; only the first supports standing idle.
  ReleasedFile standing_prone;
  ReleasedFile other_prone;
  ReleasedFile wall;
  // The SHA-256 of the male locomotion motion file.
  std::string_view male_motion_sha256;
};

// The compiled-in selections, computed by the build from the reference content.
const ReleasedSelections& released_selections();

}  // namespace kq::content::grounded_defeat
