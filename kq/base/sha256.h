// SHA-256 (FIPS 180-4) over OpenSSL's EVP interface.
#pragma once

#include <array>
#include <cstdint>

#include "kq/base/bytes.h"

namespace kq {

using Digest = std::array<std::uint8_t, 32>;

// The one-shot digest of a byte string held in memory.
Digest sha256_digest(ByteView bytes);

// An incremental hasher for data that arrives in pieces.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  // A copy goes on from the same state: the digest of what was fed so far and of different
  // continuations can be finished from one hasher.
  Sha256(const Sha256& other);
  Sha256& operator=(const Sha256&) = delete;
  Sha256(Sha256&& other) noexcept;
  Sha256& operator=(Sha256&& other) noexcept;

  void update(ByteView bytes);
  // Finishes the digest; the hasher starts over afterwards.
  Digest finish();

 private:
  void* ctx_;  // EVP_MD_CTX*
};

}  // namespace kq
