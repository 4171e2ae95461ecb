// The loaded content of one era chain: built by the root manifest's step, extended by every era
// step above it and moved from level to level, never shared.
#pragma once

#include <filesystem>

#include "kq/base/sha256.h"

namespace kq::content {

// The SHA-256 of an era document's bytes, compared as raw bytes.
using Identity = Digest;

struct ContentSet {
  // Directory against which file pins are reserved.
  std::filesystem::path pack_root;
  // The identity of the newest era admitted; its lower-case hexadecimal text is the chain's
  // content identity.
  Identity current_identity{};
  // The digest of the root content manifest; era steps leave it unchanged.
  Identity root_identity{};
};

}  // namespace kq::content
