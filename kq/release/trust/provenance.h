// Replaying the trust record log: what the bootstrap has accepted, rebuilt from the compiled-in
// root and the records alone, and the comparison of that durable view with a live TUF client.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/release/trust/release_rules.h"
#include "kq/release/trust/trust_payload.h"
#include "kq/tuf/trusted_state.h"

namespace kq::release::trust {

inline constexpr std::size_t kBootstrapRootBound = 0x100000;

struct AcceptedMetadata {
  std::optional<std::uint64_t> last_clock;  // the latest clock record, if any
  tuf::TrustedState database;               // bootstrap root plus every accepted document
  AcceptedVersions versions;                // accepted versions/digests and advertised versions
  std::map<std::string, Bytes, std::less<>> documents;  // role -> bytes last accepted
};

// The TUF trusted state of the compiled-in root: "bootstrap bound" above 1 MiB, else the TUF
// error text of a root that does not parse or is not signed by its own threshold.
Result<tuf::TrustedState> parse_bootstrap_root(ByteView bootstrap_root);

// Replays every record; the first record that is not justified fails with its text.
Result<AcceptedMetadata> check_metadata_provenance(const Payload& payload, ByteView bootstrap_root);

// "parent length/SHA256 required" or "parent version/length/SHA256 mismatch".
Status check_parent_description(const tuf::MetaFile& description, std::uint32_t version,
                                ByteView bytes);

// The durable view must be complete, unexpired at `now`, equal to `live`, and its documents
// must pass the release rules again.
Status check_live_durable(const AcceptedMetadata& durable, const tuf::TrustedState& live,
                          const tuf::UtcTime& now);

}  // namespace kq::release::trust
