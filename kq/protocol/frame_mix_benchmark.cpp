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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "kq/protocol/frame.h"
#include "kq/protocol/peer/nanoseconds_per_item.h"

#ifdef KQ_FRAME_MIX_PEER
#include "kq/protocol/peer/frame_mix_message.h"
#include "kq/protocol/peer/frame_mix_peer.h"
#endif

namespace kq::protocol {
namespace {

using peer::nanoseconds_per_item;

// The mix's messages, each decoded where it stays. A vector's growth would move them, and the
// move of a RealmMessage instantiates every record's move, the largest part of this unit.
class DecodedMessages {
 public:
  explicit DecodedMessages(std::size_t capacity)
      : messages_(std::allocator<Result<RealmMessage>>().allocate(capacity)), capacity_(capacity) {}
  DecodedMessages(DecodedMessages&& other) noexcept
      : messages_(std::exchange(other.messages_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  DecodedMessages& operator=(DecodedMessages&&) = delete;
  ~DecodedMessages() {
    std::destroy_n(messages_, size_);
    if (messages_ != nullptr) std::allocator<Result<RealmMessage>>().deallocate(messages_, capacity_);
  }

  // Decodes `frame` into the next place and gives the message; a failed decode leaves no
  // message and gives null.
  const RealmMessage* decode(ByteView frame) {
    Result<RealmMessage>* place = messages_ + size_;
    new (place) Result<RealmMessage>(decode_frame(frame));
    if (!*place) {
      std::destroy_at(place);
      return nullptr;
    }
    ++size_;
    return &**place;
  }

  const Result<RealmMessage>* begin() const { return messages_; }
  const Result<RealmMessage>* end() const { return messages_ + size_; }
  std::size_t size() const { return size_; }

 private:
  Result<RealmMessage>* messages_;
  std::size_t size_ = 0;
  std::size_t capacity_;
};

struct Mix {
  explicit Mix(std::size_t capacity) : messages(capacity) {}

  std::vector<Bytes> frames;
  DecodedMessages messages;
#ifdef KQ_FRAME_MIX_PEER
  peer::FrameMixPeer peer;
#endif
};

const Mix& mix() {
  static const Mix mix = [] {
    // The build names the corpus: __FILE__ may be relative to wherever a compiler cache ran.
    const std::filesystem::path corpus = KQ_FRAME_MIX_CORPUS;
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    Mix out(paths.size());
    for (const auto& path : paths) {
      std::ifstream in(path, std::ios::binary);
      Bytes frame((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const RealmMessage* decoded = out.messages.decode(frame);
      if (decoded == nullptr) continue;
#ifdef KQ_FRAME_MIX_PEER
      peer::fill_frame(out.peer.add(), *decoded);
      out.peer.write_bytes();
#endif
      out.frames.push_back(std::move(frame));
    }
    return out;
  }();
  return mix;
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
    encode.push_back(nanoseconds_per_item(m.messages, kRounds, [](const Result<RealmMessage>& message) {
      auto encoded = encode_legacy_frame(*message);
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
    peer_decode.push_back(m.peer.decode_ns(kRounds));
    peer_encode.push_back(m.peer.encode_ns(kRounds));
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
      if (!m.peer.round_trips(i)) {
        state.SkipWithError("the peer's round trip changed a message");
        return;
      }
      ours += m.frames[i].size();
      theirs += m.peer.bytes_size(i);
    }
  }
  state.counters["frame_bytes"] = static_cast<double>(ours) / static_cast<double>(state.iterations());
  state.counters["protobuf_bytes"] = static_cast<double>(theirs) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ProtobufPeerRoundTrip)->Iterations(1);
#endif

}  // namespace
}  // namespace kq::protocol
