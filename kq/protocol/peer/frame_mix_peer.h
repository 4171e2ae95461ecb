// The frame benchmark's Protocol Buffers peer, seen from the benchmark: the mix's messages as
// the generated `Frame` messages and their bytes, and the generated code's steps over them.
// Only frame_mix_peer.cpp includes the generated header, so that the benchmark's own code and
// the peer's generated code are compiled apart.
#pragma once

#include <google/protobuf/message.h>

#include <cstddef>
#include <memory>
#include <string>

namespace kq::protocol::peer {

class FrameMixPeer {
 public:
  FrameMixPeer();
  FrameMixPeer(FrameMixPeer&&) noexcept;
  ~FrameMixPeer();

  // A new empty message at the end of the mix, to be filled before the next one is added.
  google::protobuf::Message& add();
  // Writes the bytes of every message added since the last call.
  void write_bytes();

  std::size_t size() const;
  std::size_t bytes_size(std::size_t i) const;

  // Parsing every message from its bytes, and writing every message, by the generated code.
  double decode_ns(int rounds) const;
  double encode_ns(int rounds) const;

  // Whether message i reads back from its bytes and writes again to the same bytes.
  bool round_trips(std::size_t i) const;

 private:
  struct Frames;
  std::unique_ptr<Frames> frames_;
};

}  // namespace kq::protocol::peer
