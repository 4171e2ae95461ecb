// Decoding and re-encoding a mix of frames of every family that decodes today (the valid frames
// of the fuzz corpus), in frames per second, beside the rate of allocating and copying the same
// bytes in the same run, and the ratio of the two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "kq/protocol/frame.h"

namespace kq::protocol {
namespace {

const std::vector<Bytes>& frames() {
  static const std::vector<Bytes> mix = [] {
    std::vector<Bytes> out;
    const auto corpus = std::filesystem::path(__FILE__).parent_path() / "corpus" / "decode_frame_fuzz";
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
      std::ifstream in(entry.path(), std::ios::binary);
      Bytes frame((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (decode_frame(frame)) out.push_back(std::move(frame));
    }
    return out;
  }();
  return mix;
}

template <class Work>
double frames_per_second(const std::vector<Bytes>& mix, int rounds, Work work) {
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < rounds; ++round)
    for (const Bytes& frame : mix) work(frame);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<double>(rounds) * static_cast<double>(mix.size()) / elapsed.count();
}

void BM_DecodeEncodeMix(benchmark::State& state) {
  const std::vector<Bytes>& mix = frames();
  if (mix.empty()) {
    state.SkipWithError("no frames in the corpus");
    return;
  }
  constexpr int kRounds = 50;
  double codec = 0, copy = 0;
  for (auto _ : state) {
    codec = frames_per_second(mix, kRounds, [](const Bytes& frame) {
      auto decoded = decode_frame(frame);
      auto encoded = encode_legacy_frame(*decoded);
      benchmark::DoNotOptimize(encoded);
    });
    copy = frames_per_second(mix, kRounds, [](const Bytes& frame) {
      Bytes copied(frame.size());
      std::memcpy(copied.data(), frame.data(), frame.size());
      benchmark::DoNotOptimize(copied);
    });
  }
  state.counters["frames"] = static_cast<double>(mix.size());
  state.counters["codec_frames_per_s"] = codec;
  state.counters["copy_frames_per_s"] = copy;
  state.counters["codec_to_copy"] = codec / copy;
}

BENCHMARK(BM_DecodeEncodeMix)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kq::protocol
