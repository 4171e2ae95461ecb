// Ed25519 keys in PEM files and TUF signatures over the canonical form of `signed`.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "kq/base/error.h"
#include "kq/json/value.h"

namespace kq::deploy {

// A private key loaded from, or made and written to, a PEM file readable by its owner only.
class SigningKey {
 public:
  static Result<SigningKey> generate(const std::filesystem::path& pem);
  static Result<SigningKey> load(const std::filesystem::path& pem);

  SigningKey(SigningKey&& other) noexcept;
  SigningKey& operator=(SigningKey&& other) noexcept;
  SigningKey(const SigningKey&) = delete;
  ~SigningKey();

  // The public key as 64 lower-case hexadecimal digits.
  const std::string& public_hex() const { return public_hex_; }
  // The key id: SHA-256 of the canonical form of public_key().
  const std::string& key_id() const { return key_id_; }
  // {"keytype":"ed25519","keyval":{"public":...},"scheme":"ed25519"}
  json::Value public_key() const;
  // The signature over `message`, in hexadecimal.
  Result<std::string> sign(std::string_view message) const;

 private:
  explicit SigningKey(void* pkey);
  Status describe();

  void* pkey_ = nullptr;  // EVP_PKEY
  std::string public_hex_;
  std::string key_id_;
};

// {"signatures":[{"keyid","sig"}...],"signed":signed_part}, signed by each of `keys`.
Result<json::Value> sign_metadata(const json::Value& signed_part,
                                  std::span<const SigningKey* const> keys);

}  // namespace kq::deploy
