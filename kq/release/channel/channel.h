// The release channel document compiled into the program: which channel, platform and bootstrap
// ABI this build serves, where its release repository is and which package target it takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/json/codec.h"

namespace kq::release {

inline constexpr std::string_view kChannelSchema = "velquor.v4.release-channel/1";
inline constexpr std::string_view kChannelPlatform = "windows-x86_64";
inline constexpr std::size_t kChannelDocumentMax = 4096;

struct Channel {
  std::string schema;
  std::string channel;
  std::string platform;
  std::uint16_t bootstrap_abi = 0;
  std::string repository_base;  // as the document writes it
  std::string target;
  friend bool operator==(const Channel&, const Channel&) = default;
};

// The channel document read strictly and checked: "channel bound" above 4096 bytes, the JSON
// reader's error text, "unsupported release channel" for a schema, channel, platform, ABI or
// target outside what this program knows, "repository URL" when `repository_base` is no
// absolute URL, and "repository transport policy" when the channel may not fetch from it.
Result<Channel> parse_release_channel(ByteView document);

}  // namespace kq::release

namespace kq::json {

template <>
struct Fields<release::Channel> {
  using T = release::Channel;
  static constexpr std::string_view name = "Channel";
  static constexpr auto list = FieldList{
      field("schema", &T::schema),
      field("channel", &T::channel),
      field("platform", &T::platform),
      field("bootstrap_abi", &T::bootstrap_abi),
      field("repository_base", &T::repository_base),
      field("target", &T::target)};
};

}  // namespace kq::json
