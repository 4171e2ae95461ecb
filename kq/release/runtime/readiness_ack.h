// The readiness message a started launcher writes to its inherited pipe, and the outcomes of a
// launcher start.
//
// Layout, 37 bytes, integers little-endian, no padding:
//   0  8  magic "VLQACK01"
//   8  16 attempt: the bytes whose lower-case hexadecimal text is the attempt id
//   24 1  status: 1
//   25 4  pid: the launcher's process id
//   29 8  created: the launcher's creation time (the `created` of its ProcessIdentity)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/platform/process_identity.h"

namespace kq::release::runtime {

inline constexpr std::size_t kReadinessAckBytes = 37;
inline constexpr std::string_view kReadinessMagic = "VLQACK01";
inline constexpr std::uint8_t kReadinessStatusReady = 1;

struct ReadinessAck {
  std::array<std::uint8_t, 16> attempt{};
  std::uint8_t status = kReadinessStatusReady;
  std::uint32_t pid = 0;
  std::uint64_t created = 0;
};

// The 37 bytes of `ack`, magic first.
std::array<std::uint8_t, kReadinessAckBytes> encode_readiness_ack(const ReadinessAck& ack);

// Accepts `message` only when it is a whole message for this attempt and this child: at least
// 37 bytes of which the first 37 are read, the magic, the attempt bytes whose lower-case
// hexadecimal text equals `attempt_id`, status 1, and the child's pid and creation time. Any
// mismatch fails with "readiness IPC identity".
Status check_readiness_ack(ByteView message, std::string_view attempt_id,
                           const platform::ProcessIdentity& child);

// How a launcher start ended when it did not fail.
enum class ReadinessOutcome {
  Ready,        // a valid message arrived while the child ran; it outlives the bootstrap
  ExitedEarly,  // the child ended before a message was read; nothing is left behind
  Unconfirmed,  // no message within the limit while the child ran; it keeps running
};

}  // namespace kq::release::runtime
