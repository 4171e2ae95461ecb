// The VLQTRST1 frame of state/trust/trust.bin: a 51-byte header (magic, format version 1, the
// encoding byte 0 = stored or 1 = zlib, the stored and decoded lengths, the SHA-256 of the
// decoded JSON), then the data. All integers are little-endian.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/base/sha256.h"

namespace kq::release::trust {

inline constexpr std::size_t kTrustHeaderBytes = 51;
inline constexpr std::size_t kTrustStoredCapacity = 0x2000000;   // 32 MiB of data
inline constexpr std::size_t kTrustDecodedCapacity = 0x4000000;  // 64 MiB of JSON
inline constexpr std::size_t kTrustFrameCapacity = kTrustStoredCapacity + kTrustHeaderBytes;

// Frames JSON bytes, stored or deflated (zlib, level 6). "trust decoded capacity" above 64 MiB
// of JSON, "trust encoded capacity" above 32 MiB of data.
Result<Bytes> frame_trust_json(std::string_view json, bool compress);

// The stored frame of the JSON made of `pieces` in order, whose SHA-256 the caller gives.
Result<Bytes> frame_stored_json(std::span<const std::string_view> pieces, const Digest& sha256);

// Checks the header and returns the decoded JSON bytes: "trust frame", "trust frame length",
// "trust codec", "corrupt deflate stream", "incomplete deflate stream", "zlib trailing bytes",
// "trust payload identity". Inflating never produces more than the declared length + 1 bytes.
Result<Bytes> unframe_trust_json(ByteView frame);

}  // namespace kq::release::trust
