/*
 * Makes, loads and uses Ed25519 keys through OpenSSL, and wraps metadata in signatures. Generating
 * and loading both go through one describe step, which derives the public hex and the key id. Key
 * ids hash canonical JSON and signatures cover it, so a change to that form alters both.
 */
#include "tools/deploy/signing.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/tuf/canonical_json.h"

namespace kq::deploy {
namespace {

EVP_PKEY* as_pkey(void* p) { return static_cast<EVP_PKEY*>(p); }

Result<std::string> canonical_text(const json::Value& value) {
  auto text = tuf::canonical_json(value);
  if (!text) return fail(text.error().message());
  return std::move(*text);
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

SigningKey::SigningKey(void* pkey) : pkey_(pkey) {}
// Leaves `other` with a null key, which EVP_PKEY_free accepts, so the key is freed once.
SigningKey::SigningKey(SigningKey&& other) noexcept
    : pkey_(std::exchange(other.pkey_, nullptr)),
      public_hex_(std::move(other.public_hex_)),
      key_id_(std::move(other.key_id_)) {}
// Swapping hands the old key to `other`, whose destructor frees it.
SigningKey& SigningKey::operator=(SigningKey&& other) noexcept {
  std::swap(pkey_, other.pkey_);
  std::swap(public_hex_, other.public_hex_);
  std::swap(key_id_, other.key_id_);
  return *this;
}
SigningKey::~SigningKey() { EVP_PKEY_free(as_pkey(pkey_)); }

Status SigningKey::describe() {
  std::uint8_t raw[32];
  std::size_t size = sizeof raw;
  // `size` goes in as the buffer's capacity and comes back as the key's length.
  if (EVP_PKEY_get_raw_public_key(as_pkey(pkey_), raw, &size) != 1 || size != sizeof raw) {
    return fail("not an Ed25519 key");
  }
  public_hex_ = hex_lower(ByteView(raw, size));
  // public_key() reads public_hex_, so the hex must be set before the id is derived: 32 raw bytes
  // give 64 digits, and the id hashes the JSON around them.
  const std::string canonical = KQ_TRY(canonical_text(public_key()));
  key_id_ = hex_lower(sha256_digest(as_bytes(canonical)));
  return ok();
}

Result<SigningKey> SigningKey::generate(const std::filesystem::path& pem) {
  EVP_PKEY* pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  if (pkey == nullptr) return fail("key generation failed");
  SigningKey key(pkey);
  // Runs before the file is created, so a failure here leaves no key file behind.
  KQ_TRY(key.describe());
  // Created for its owner only, and never over an existing key.
  const int fd = ::open(pem.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail("cannot create key file " + pem.string());
  std::unique_ptr<std::FILE, FileCloser> file(::fdopen(fd, "w"));
  // A failed fdopen leaves the descriptor with the caller, so it is closed by hand; after success
  // fclose closes it.
  if (!file) {
    ::close(fd);
    return fail("cannot create key file " + pem.string());
  }
  // The flush must precede fsync, which sees only bytes that have left the stdio buffer.
  if (PEM_write_PrivateKey(file.get(), pkey, nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      std::fflush(file.get()) != 0 || ::fsync(fd) != 0) {
    return fail("cannot write key file " + pem.string());
  }
  return key;
}

Result<SigningKey> SigningKey::load(const std::filesystem::path& pem) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(pem.c_str(), "re"));
  if (!file) return fail("cannot read key file " + pem.string());
  EVP_PKEY* pkey = PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr);
  if (pkey == nullptr) return fail(pem.string() + ": not a private key");
  // The PEM reader also accepts other key types, such as RSA; describe() refuses a key without a
  // 32-byte raw public key.
  SigningKey key(pkey);
  KQ_TRY(key.describe());
  return key;
}

// The key id hashes this object, so adding or changing a member changes the ids.
json::Value SigningKey::public_key() const {
  json::Value key = json::Object{};
  key.set("keytype", "ed25519");
  json::Value keyval = json::Object{};
  keyval.set("public", public_hex_);
  key.set("keyval", std::move(keyval));
  key.set("scheme", "ed25519");
  return key;
}

Result<std::string> SigningKey::sign(std::string_view message) const {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  std::uint8_t sig[64];
  std::size_t size = sizeof sig;
  // No digest is named because Ed25519 hashes internally and signs the message in one call.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, as_pkey(pkey_)) != 1 ||
      EVP_DigestSign(ctx.get(), sig, &size, reinterpret_cast<const std::uint8_t*>(message.data()),
                     message.size()) != 1) {
    return fail("signing failed");
  }
  return hex_lower(ByteView(sig, size));
}

Result<json::Value> sign_metadata(const json::Value& signed_part,
                                  std::span<const SigningKey* const> keys) {
  // Serialized once, so each key signs identical bytes.
  const std::string canonical = KQ_TRY(canonical_text(signed_part));
  json::Array signatures;
  for (const SigningKey* key : keys) {
    json::Value signature = json::Object{};
    signature.set("keyid", key->key_id());
    // One failing key abandons the whole document, so no partly signed one is returned.
    signature.set("sig", KQ_TRY(key->sign(canonical)));
    signatures.push_back(std::move(signature));
  }
  json::Value document = json::Object{};
  document.set("signatures", std::move(signatures));
  document.set("signed", signed_part);
  return document;
}

}  // namespace kq::deploy
