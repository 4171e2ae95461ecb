// The readiness message check over arbitrary bytes, against two expectations: the identity
// that the bytes themselves claim (so that the fuzzer reaches every field), and a fixed one.
// A message is accepted exactly when its first 37 bytes are what the writer makes of the
// expected identity.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kq/base/hex.h"
#include "kq/release/runtime/readiness_ack.h"

namespace {

namespace runtime = kq::release::runtime;

void check(bool condition) {
  if (!condition) std::abort();
}

std::uint64_t le(const std::uint8_t* p, std::size_t n) {
  std::uint64_t value = 0;
  for (std::size_t i = n; i-- > 0;) value = value << 8 | p[i];
  return value;
}

void expect(kq::ByteView message, const runtime::ReadinessAck& ack) {
  const std::string attempt_id = kq::hex_lower(kq::ByteView(ack.attempt));
  const kq::platform::ProcessIdentity child{ack.pid, ack.created};
  const bool accepted = runtime::check_readiness_ack(message, attempt_id, child).has_value();
  const auto encoded = runtime::encode_readiness_ack(ack);
  const bool whole = message.size() >= runtime::kReadinessAckBytes &&
                     std::equal(encoded.begin(), encoded.end(), message.begin());
  check(accepted == (whole && ack.status == runtime::kReadinessStatusReady));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const kq::ByteView message(data, size);
  runtime::ReadinessAck fixed;
  fixed.attempt.fill(0xab);
  fixed.pid = 4242;
  fixed.created = 0x0123456789abcdefULL;
  expect(message, fixed);
  if (size >= runtime::kReadinessAckBytes) {
    runtime::ReadinessAck claimed;
    std::copy(data + 8, data + 24, claimed.attempt.begin());
    claimed.pid = static_cast<std::uint32_t>(le(data + 25, 4));
    claimed.created = le(data + 29, 8);
    expect(message, claimed);
  }
  return 0;
}
