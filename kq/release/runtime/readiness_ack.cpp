/*
 * Writes and checks the fixed-size message by which a launcher reports itself ready. Both
 * directions share the offsets below, so a change to one field's place moves it for writer and
 * checker alike. The checker compares each field with what the caller expects and gives one error
 * for every mismatch.
 */
#include "kq/release/runtime/readiness_ack.h"

#include <algorithm>

#include "kq/base/hex.h"

namespace kq::release::runtime {
namespace {

constexpr std::size_t kAttemptAt = 8;
constexpr std::size_t kStatusAt = 24;
constexpr std::size_t kPidAt = 25;
constexpr std::size_t kCreatedAt = 29;

template <class T>
void put_le(std::uint8_t* out, T value) {
  // Shifting makes the result independent of host byte order: a 32-bit 4242 (0x1092) becomes 92 10
  // 00 00.
  for (std::size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

template <class T>
T get_le(const std::uint8_t* in) {
  T value = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) value = static_cast<T>((value << 8) | in[i]);
  return value;
}

}  // namespace

std::array<std::uint8_t, kReadinessAckBytes> encode_readiness_ack(const ReadinessAck& ack) {
  std::array<std::uint8_t, kReadinessAckBytes> out{};
  std::copy(kReadinessMagic.begin(), kReadinessMagic.end(), out.begin());
  std::copy(ack.attempt.begin(), ack.attempt.end(), out.begin() + kAttemptAt);
  out[kStatusAt] = ack.status;
  put_le(out.data() + kPidAt, ack.pid);
  put_le(out.data() + kCreatedAt, ack.created);
  return out;
}

Status check_readiness_ack(ByteView message, std::string_view attempt_id,
                           const platform::ProcessIdentity& child) {
  const auto refused = [] { return fail("readiness IPC identity"); };
  // Must come first, since the reads below use fixed offsets up to byte 36.
  if (message.size() < kReadinessAckBytes) return refused();
  if (as_text(message.first(kReadinessMagic.size())) != kReadinessMagic) return refused();
  // The comparison is case-sensitive, so an upper-case attempt_id containing letters never
  // matches.
  if (hex_lower(message.subspan(kAttemptAt, 16)) != attempt_id) return refused();
  if (message[kStatusAt] != kReadinessStatusReady) return refused();
  if (get_le<std::uint32_t>(message.data() + kPidAt) != child.pid) return refused();
  if (get_le<std::uint64_t>(message.data() + kCreatedAt) != child.created) return refused();
  return ok();
}

}  // namespace kq::release::runtime
