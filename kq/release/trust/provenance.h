// Replaying the trust record log: what the bootstrap has accepted, rebuilt from the compiled-in
// root and the records alone, and the comparison of that durable view with a live TUF client.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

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

// check_metadata_provenance for the many replays of one trust attempt, whose log only grows:
// it keeps the view of the records it last replayed successfully and, when the next log starts
// with exactly those records (and the same bootstrap root), replays only the records after them.
// The replay is a function of the bootstrap root and the records in order alone, so the result
// and the first error are exactly those of a replay from the start. Not shared between threads:
// a trust attempt uses it with the trust mutex held.
class ReplayMemo {
 public:
  Result<AcceptedMetadata> replay(const Payload& payload, ByteView bootstrap_root);

 private:
  Bytes bootstrap_;
  std::vector<Record> records_;
  std::optional<AcceptedMetadata> view_;
};

// "parent length/SHA256 required" or "parent version/length/SHA256 mismatch".
Status check_parent_description(const tuf::MetaFile& description, std::uint32_t version,
                                ByteView bytes);

// The durable view must be complete, unexpired at `now`, equal to `live`, and its documents
// must pass the release rules again.
Status check_live_durable(const AcceptedMetadata& durable, const tuf::TrustedState& live,
                          const tuf::UtcTime& now);

}  // namespace kq::release::trust
