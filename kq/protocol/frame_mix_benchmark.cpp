// Decoding and encoding a mix of frames of every family that decodes today (the valid frames
// of the fuzz corpus), beside two floors measured in the same run: allocating and copying the
// same bytes, and the same messages as Protocol Buffers messages (peer/frame_mix_shape.h says
// how each record becomes one), parsed and written by the library's generated code. The peer
// is left out when the build found no Protocol Buffers library.
//
// Counters: nanoseconds per frame of each step, and
//   decode_vs_protobuf, encode_vs_protobuf  the library's time over ours (above 1: ours is faster)
//   codec_to_copy                           decode and encode against allocate and copy
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kq/protocol/frame.h"

#ifdef KQ_FRAME_MIX_PEER
#include "frame_mix.pb.h"
#include "kq/protocol/peer/frame_mix_message.h"
#endif

namespace kq::protocol {
namespace {

struct Mix {
  std::vector<Bytes> frames;
  std::vector<RealmMessage> messages;
#ifdef KQ_FRAME_MIX_PEER
  std::vector<std::string> peer_bytes;
  std::vector<kq_frame_mix_peer::Frame> peer_messages;
#endif
};

const Mix& mix() {
  static const Mix mix = [] {
    Mix out;
    const auto corpus = std::filesystem::path(__FILE__).parent_path() / "corpus" / "decode_frame_fuzz";
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
      std::ifstream in(path, std::ios::binary);
      Bytes frame((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      auto decoded = decode_frame(frame);
      if (!decoded) continue;
#ifdef KQ_FRAME_MIX_PEER
      kq_frame_mix_peer::Frame peer;
      peer::fill_message(peer, *decoded);
      out.peer_bytes.push_back(peer.SerializeAsString());
      out.peer_messages.push_back(std::move(peer));
#endif
      out.messages.push_back(std::move(*decoded));
      out.frames.push_back(std::move(frame));
    }
    return out;
  }();
  return mix;
}

// Nanoseconds per item of `work` over `items`, `rounds` times.
template <class Items, class Work>
double nanoseconds_per_item(const Items& items, int rounds, Work work) {
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < rounds; ++round)
    for (const auto& item : items) work(item);
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / (static_cast<double>(rounds) * static_cast<double>(items.size()));
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_DecodeEncodeMix(benchmark::State& state) {
  const Mix& m = mix();
  if (m.frames.empty()) {
    state.SkipWithError("no frames in the corpus");
    return;
  }
  constexpr int kRounds = 50;
  // Each iteration measures every step once, one after the other, so the steps and their
  // floors see the same load; the counters are the medians over the iterations.
  std::vector<double> decode, encode, codec, copy, peer_decode, peer_encode, decode_ratio,
      encode_ratio, copy_ratio;
  for (auto _ : state) {
    decode.push_back(nanoseconds_per_item(m.frames, kRounds, [](const Bytes& frame) {
      auto decoded = decode_frame(frame);
      benchmark::DoNotOptimize(decoded);
    }));
    encode.push_back(nanoseconds_per_item(m.messages, kRounds, [](const RealmMessage& message) {
      auto encoded = encode_legacy_frame(message);
      benchmark::DoNotOptimize(encoded);
    }));
    codec.push_back(nanoseconds_per_item(m.frames, kRounds, [](const Bytes& frame) {
      auto decoded = decode_frame(frame);
      auto encoded = encode_legacy_frame(*decoded);
      benchmark::DoNotOptimize(encoded);
    }));
    copy.push_back(nanoseconds_per_item(m.frames, kRounds, [](const Bytes& frame) {
      Bytes copied(frame.size());
      std::memcpy(copied.data(), frame.data(), frame.size());
      benchmark::DoNotOptimize(copied);
    }));
    copy_ratio.push_back(copy.back() / codec.back());
#ifdef KQ_FRAME_MIX_PEER
    peer_decode.push_back(nanoseconds_per_item(m.peer_bytes, kRounds, [](const std::string& bytes) {
      kq_frame_mix_peer::Frame parsed;
      const bool ok = parsed.ParseFromString(bytes);
      benchmark::DoNotOptimize(ok);
      benchmark::DoNotOptimize(parsed);
    }));
    peer_encode.push_back(nanoseconds_per_item(
        m.peer_messages, kRounds, [](const kq_frame_mix_peer::Frame& message) {
          std::string written;
          message.SerializeToString(&written);
          benchmark::DoNotOptimize(written);
        }));
    decode_ratio.push_back(peer_decode.back() / decode.back());
    encode_ratio.push_back(peer_encode.back() / encode.back());
#endif
  }
  state.counters["frames"] = static_cast<double>(m.frames.size());
  state.counters["decode_ns"] = median(decode);
  state.counters["encode_ns"] = median(encode);
  state.counters["codec_ns"] = median(codec);
  state.counters["copy_ns"] = median(copy);
  state.counters["codec_to_copy"] = median(copy_ratio);
#ifdef KQ_FRAME_MIX_PEER
  state.counters["protobuf_decode_ns"] = median(peer_decode);
  state.counters["protobuf_encode_ns"] = median(peer_encode);
  state.counters["decode_vs_protobuf"] = median(decode_ratio);
  state.counters["encode_vs_protobuf"] = median(encode_ratio);
#endif
}

BENCHMARK(BM_DecodeEncodeMix)->Unit(benchmark::kMillisecond)->Iterations(5);

#ifdef KQ_FRAME_MIX_PEER
// The peer carries the same messages: every one is read back from its bytes and written again
// to the same bytes, and the mix's sizes are shown side by side.
void BM_ProtobufPeerRoundTrip(benchmark::State& state) {
  const Mix& m = mix();
  std::size_t ours = 0, theirs = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < m.frames.size(); ++i) {
      kq_frame_mix_peer::Frame parsed;
      if (!parsed.ParseFromString(m.peer_bytes[i]) || parsed.SerializeAsString() != m.peer_bytes[i]) {
        state.SkipWithError("the peer's round trip changed a message");
        return;
      }
      ours += m.frames[i].size();
      theirs += m.peer_bytes[i].size();
    }
  }
  state.counters["frame_bytes"] = static_cast<double>(ours) / static_cast<double>(state.iterations());
  state.counters["protobuf_bytes"] = static_cast<double>(theirs) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ProtobufPeerRoundTrip)->Iterations(1);
#endif

}  // namespace
}  // namespace kq::protocol
