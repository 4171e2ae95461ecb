// The names of content_set.h for headers that only pass a content set along (by reference, or
// as the result of a step) and the identities and links they name: such a header need not parse
// every era's records. A file that builds, reads or copies a set includes content_set.h.
#pragma once

#include "kq/base/sha256.h"

namespace kq::content {

// The SHA-256 of an era document's bytes, compared as raw bytes.
using Identity = Digest;

// (predecessor, successor).
struct Link {
  Identity predecessor{};
  Identity successor{};
  friend bool operator==(const Link&, const Link&) = default;
};

struct WorkdayPart;
struct ContentSet;

}  // namespace kq::content
