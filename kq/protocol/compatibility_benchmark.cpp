// Encoding and decoding of compatibility frames; items per second are frames per second.
#include <benchmark/benchmark.h>

#include "kq/protocol/frame.h"

namespace kq::protocol {
namespace {

// Fills the tuple with fixed values, so each run encodes the same bytes. One index drives both
// arrays, which relies on content_identity being at least as long as realm_namespace.
CompatibilityTuple tuple() {
  CompatibilityTuple t;
  t.world = 0x1122334455667788u;
  for (std::size_t i = 0; i < t.realm_namespace.size(); ++i) {
    t.realm_namespace[i] = static_cast<std::uint8_t>(i);
    t.content_identity[i] = static_cast<std::uint8_t>(0xFF - i);
  }
  return t;
}

// The function-local static is built on the first call and then shared, so building the message
// never falls inside the timed loop.
const RealmMessage& request() {
  static const RealmMessage message{CompatibilityMessage::request(0x0123456789ABCDEFu)};
  return message;
}

const RealmMessage& reply() {
  static const RealmMessage message{CompatibilityMessage::reply(0x0123456789ABCDEFu, tuple())};
  return message;
}

void encode(benchmark::State& state, const RealmMessage& message) {
  for (auto _ : state) {
    // A new frame is produced on each pass, so creating its buffer is part of the measured cost.
    auto frame = encode_legacy_frame(message);
    benchmark::DoNotOptimize(frame);
  }
  state.SetItemsProcessed(state.iterations());
}

void decode(benchmark::State& state, const RealmMessage& message) {
  // Encoded once ahead of the loop, so the timing covers decoding alone.
  const Bytes frame = encode_legacy_frame(message).value();
  for (auto _ : state) {
    auto decoded = decode_frame(frame);
    benchmark::DoNotOptimize(decoded);
  }
  state.SetItemsProcessed(state.iterations());
  // Byte throughput counts the whole frame, head included: 15 bytes for a request and 92 for a
  // reply that carries a tuple.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
}

void BM_EncodeRequest(benchmark::State& state) { encode(state, request()); }
void BM_EncodeReply(benchmark::State& state) { encode(state, reply()); }
void BM_DecodeRequest(benchmark::State& state) { decode(state, request()); }
void BM_DecodeReply(benchmark::State& state) { decode(state, reply()); }

BENCHMARK(BM_EncodeRequest);
BENCHMARK(BM_EncodeReply);
BENCHMARK(BM_DecodeRequest);
BENCHMARK(BM_DecodeReply);

}  // namespace
}  // namespace kq::protocol
