/*
 * Keeps the mix as two parallel vectors, generated messages and their serialized bytes, and times
 * parsing and serializing over them. After messages are added and filled, write_bytes must run
 * before bytes_size, decode_ns or round_trips, which read only the bytes.
 */
#include "kq/protocol/peer/frame_mix_peer.h"

#include <benchmark/benchmark.h>

#include <vector>

#include "frame_mix.pb.h"
#include "kq/protocol/peer/nanoseconds_per_item.h"

namespace kq::protocol::peer {

struct FrameMixPeer::Frames {
  std::vector<kq_frame_mix_peer::Frame> messages;
  std::vector<std::string> bytes;
};

FrameMixPeer::FrameMixPeer() : frames_(std::make_unique<Frames>()) {}
// Defaulted here, where Frames is complete, as the unique_ptr needs to destroy it.
FrameMixPeer::FrameMixPeer(FrameMixPeer&&) noexcept = default;
FrameMixPeer::~FrameMixPeer() = default;

// Growing the vector may move its messages, so the returned reference is good only until the next
// add.
google::protobuf::Message& FrameMixPeer::add() { return frames_->messages.emplace_back(); }

void FrameMixPeer::write_bytes() {
  // Resumes after the messages already written: with 3 byte strings and 5 messages, it serializes
  // messages 3 and 4.
  for (std::size_t i = frames_->bytes.size(); i < frames_->messages.size(); ++i)
    frames_->bytes.push_back(frames_->messages[i].SerializeAsString());
}

std::size_t FrameMixPeer::size() const { return frames_->messages.size(); }

std::size_t FrameMixPeer::bytes_size(std::size_t i) const { return frames_->bytes[i].size(); }

double FrameMixPeer::decode_ns(int rounds) const {
  return nanoseconds_per_item(frames_->bytes, rounds, [](const std::string& bytes) {
    kq_frame_mix_peer::Frame parsed;
    const bool ok = parsed.ParseFromString(bytes);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(parsed);
  });
}

double FrameMixPeer::encode_ns(int rounds) const {
  return nanoseconds_per_item(frames_->messages, rounds, [](const kq_frame_mix_peer::Frame& message) {
    std::string written;
    message.SerializeToString(&written);
    benchmark::DoNotOptimize(written);
  });
}

bool FrameMixPeer::round_trips(std::size_t i) const {
  kq_frame_mix_peer::Frame parsed;
  return parsed.ParseFromString(frames_->bytes[i]) && parsed.SerializeAsString() == frames_->bytes[i];
}

}  // namespace kq::protocol::peer
