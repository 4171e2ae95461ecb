// The frame of the installation state file: a 46-byte header (magic, version, payload length,
// SHA-256 of the payload) and the canonical JSON of the installation record.
#pragma once

#include <cstddef>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/release/records/installation_records.h"

namespace kq::release {

inline constexpr std::size_t kInstallHeaderBytes = 46;
inline constexpr std::size_t kInstallPayloadMax = 0x800000;
// The largest legal install.bin, and the bound its readers and publishers use.
inline constexpr std::size_t kInstallFrameMax = kInstallPayloadMax + kInstallHeaderBytes;
inline constexpr std::size_t kLegacyInstallPayloadMax = 0x400000;

// "installation state bound" when the payload would exceed 8388608 bytes.
Result<Bytes> encode_install_frame(const Selection& selection);

// A "VLQINST2" frame: "installation frame", "installation frame identity", the JSON reader's
// error, or "installation canonical shape".
Result<Selection> decode_install_frame(ByteView bytes);

// A legacy "VLQINST1" frame, with the same checks and texts.
Result<SelectionV1> decode_legacy_install_frame(ByteView bytes);

// Either version, chosen by the magic; the record is dropped.
Status check_installation_frame(ByteView bytes);

}  // namespace kq::release
