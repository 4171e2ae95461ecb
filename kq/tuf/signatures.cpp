/*
 * Decides whether enough distinct keys have signed a role document. verify_threshold narrows the
 * signatures to key ids the role lists, ed25519_verify turns key and signature text into raw bytes
 * through decode_lower_hex and gives them to OpenSSL, and the public keys that pass are counted.
 * Malformed text ends as a plain false, so only verify_threshold chooses an error kind.
 */
#include "kq/tuf/signatures.h"

#include <openssl/evp.h>

#include <memory>
#include <set>

namespace kq::tuf {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

// Empty text gives empty Bytes, not nothing, so a caller that needs a fixed size must check it.
// For example, "7f" becomes 7 * 16 + 15 = 127.
std::optional<Bytes> decode_lower_hex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  Bytes out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hex_digit(text[i]), low = hex_digit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return out;
}

bool ed25519_verify(std::string_view public_hex, std::string_view sig_hex, std::string_view message) {
  const auto public_key = decode_lower_hex(public_hex);
  const auto sig = decode_lower_hex(sig_hex);
  if (!public_key || public_key->size() != 32 || !sig || sig->size() != 64) return false;
  std::unique_ptr<EVP_PKEY, PkeyFree> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key->data(), public_key->size()));
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // Ed25519 does its own hashing, so the digest type must be null and the message goes in as one
  // piece.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  const auto bytes = as_bytes(message);
  // The result can be negative as well as 0 on failure, so it is compared with 1 instead of being
  // used as a bool.
  return EVP_DigestVerify(ctx.get(), sig->data(), sig->size(), bytes.data(), bytes.size()) == 1;
}

Status verify_threshold(std::string_view role_name, const RoleKeys& role,
                        const std::map<std::string, Key, std::less<>>& keys,
                        const std::vector<Signature>& signatures,
                        std::string_view canonical_signed) {
  const std::set<std::string_view> authorised(role.keyids.begin(), role.keyids.end());
  // A threshold counts keys, not key ids: one key listed under several ids, with its signature
  // shown under each, is still one signer. Every counted key is an Ed25519 key whose public
  // value is valid lower-case hexadecimal, so equal texts are exactly equal keys.
  std::set<std::string_view> counted_keys;
  std::set<std::string_view> seen_ids;
  bool bad = false;
  for (const auto& signature : signatures) {
    // An id is marked as seen before its signature is checked, so a later signature under the same
    // id is skipped even when the first one failed.
    if (!authorised.contains(signature.keyid) || !seen_ids.insert(signature.keyid).second) continue;
    const auto key = keys.find(signature.keyid);
    // An unusable key is skipped without setting `bad`, so it can lead only to missing_signatures.
    if (key == keys.end() || key->second.keytype != "ed25519" || key->second.scheme != "ed25519")
      continue;
    if (ed25519_verify(key->second.public_key, signature.sig, canonical_signed)) {
      counted_keys.insert(key->second.public_key);
    } else {
      bad = true;
    }
  }
  const std::size_t counted = counted_keys.size();
  // Tested before `bad`: with a threshold of 2, two good signatures and a bad one succeed, while
  // one good and one bad give bad_signature.
  if (counted >= role.threshold) return {};
  std::string message = std::string(role_name) + " signed by " + std::to_string(counted) +
                        " of " + std::to_string(role.threshold) + " required keys";
  if (bad) return fail(ErrorKind::bad_signature, message + ", with a signature that does not verify");
  return fail(ErrorKind::missing_signatures, message);
}

}  // namespace kq::tuf
