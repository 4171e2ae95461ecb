/*
 * Wraps an OpenSSL digest context that each hasher owns alone. Construction initialises it, update
 * feeds it, and finish reads the digest and initialises it again, so one object can hash several
 * messages in turn. A moved-from hasher holds null and may only be destroyed or assigned to.
 */
#include "kq/base/sha256.h"

#include <openssl/evp.h>

#include <new>
#include <utility>

namespace kq {
namespace {

// The header stores the context as void*, so its users need no OpenSSL header.
EVP_MD_CTX* as_ctx(void* p) { return static_cast<EVP_MD_CTX*>(p); }

// EVP fails only when it cannot allocate, which is reported like any other allocation failure.
void check(int rc) {
  if (rc != 1) throw std::bad_alloc();
}

}  // namespace

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  if (ctx_ == nullptr) throw std::bad_alloc();
  check(EVP_DigestInit_ex(as_ctx(ctx_), EVP_sha256(), nullptr));
}

Sha256::~Sha256() {
  if (ctx_ != nullptr) EVP_MD_CTX_free(as_ctx(ctx_));
}

Sha256::Sha256(const Sha256& other) : ctx_(EVP_MD_CTX_new()) {
  if (ctx_ == nullptr) throw std::bad_alloc();
  if (EVP_MD_CTX_copy_ex(as_ctx(ctx_), as_ctx(other.ctx_)) != 1) {
    // The destructor does not run when a constructor throws, so the new context is freed by hand.
    EVP_MD_CTX_free(as_ctx(ctx_));
    throw std::bad_alloc();
  }
}

Sha256::Sha256(Sha256&& other) noexcept : ctx_(std::exchange(other.ctx_, nullptr)) {}

Sha256& Sha256::operator=(Sha256&& other) noexcept {
  // Without this test a self-move would free the context and then store the dangling pointer
  // again.
  if (this != &other) {
    if (ctx_ != nullptr) EVP_MD_CTX_free(as_ctx(ctx_));
    ctx_ = std::exchange(other.ctx_, nullptr);
  }
  return *this;
}

void Sha256::update(ByteView bytes) {
  if (!bytes.empty()) check(EVP_DigestUpdate(as_ctx(ctx_), bytes.data(), bytes.size()));
}

Digest Sha256::finish() {
  Digest digest{};
  unsigned int length = 0;
  check(EVP_DigestFinal_ex(as_ctx(ctx_), digest.data(), &length));
  // A finalised context takes no more data until it is initialised again.
  check(EVP_DigestInit_ex(as_ctx(ctx_), EVP_sha256(), nullptr));
  return digest;
}

Digest sha256_digest(ByteView bytes) {
  Digest digest{};
  unsigned int length = 0;
  check(EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr));
  return digest;
}

}  // namespace kq
