// Signature checks: Ed25519 over OpenSSL, and a role's threshold counted over distinct
// authorised keys.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq/base/bytes.h"
#include "kq/tuf/error.h"
#include "kq/tuf/metadata.h"

namespace kq::tuf {

// The bytes of a lower-case hexadecimal text of even length; nothing for any other text.
std::optional<Bytes> decode_lower_hex(std::string_view text);

// True when `sig_hex` is a valid Ed25519 signature of `message` by the 32-byte key `public_hex`.
bool ed25519_verify(std::string_view public_hex, std::string_view sig_hex, std::string_view message);

// Counts the distinct keys that `role` lists and whose signature over `canonical_signed`
// verifies (each key once, however many of its ids the role lists or the signatures name). Succeeds when the count reaches the role's threshold; otherwise
// bad_signature if an authorised Ed25519 key's signature failed to verify, else
// missing_signatures. Keys of other types are never counted.
Status verify_threshold(std::string_view role_name, const RoleKeys& role,
                        const std::map<std::string, Key, std::less<>>& keys,
                        const std::vector<Signature>& signatures,
                        std::string_view canonical_signed);

}  // namespace kq::tuf
