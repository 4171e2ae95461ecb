// The open form of state/trust/trust.bin: the current log behind the trust mutex, the leased
// and held file, and the generation counter that revokes authorizations.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/platform/durable_publication.h"
#include "kq/platform/unique_fd.h"
#include "kq/release/trust/payload_json.h"
#include "kq/release/trust/poison_mutex.h"
#include "kq/release/trust/trust_payload.h"

namespace kq::release::trust {

inline constexpr std::string_view kTrustFileName = "trust.bin";

struct TrustState {
  platform::UniqueFd held;            // the open handle of trust.bin
  platform::PublicationTarget lease;  // trust.bin's path and the locked, empty trust.owner
  Bytes bootstrap;                    // the compiled-in root the store was opened with
  Payload payload;                    // the log as last published
  PayloadJson published_json;         // its compact JSON, which the next publication appends to
  std::uint64_t publication_count = 0;  // counted publications of the current attempt
  bool attempt_poisoned = false;        // a publication or attempt failed: refuse until reopened
};

using TrustCell = PoisonMutex<TrustState>;
using Generation = std::atomic<std::uint64_t>;

// Shared by the open installation, each trust attempt and the receipt checks.
struct TrustOwner {
  std::shared_ptr<TrustCell> state;
  std::shared_ptr<Generation> generation;
};

// Opens the existing trust.bin of `trust_dir`, leased for the owner's life.
Result<TrustOwner> load_trust_store(const std::filesystem::path& trust_dir, ByteView bootstrap_root);

// Creates `trust_dir` (one level; an existing directory fails) with a first trust.bin that holds
// no records.
Result<TrustOwner> save_trust_store(const std::filesystem::path& trust_dir, ByteView bootstrap_root);

// Publishes `payload` as trust.bin and adopts it; `state` is the locked trust state. A failed
// publication poisons the state ("trust publication: " and the reason).
Status persist_trust_records(TrustState& state, Payload payload, bool compress, bool counted);

}  // namespace kq::release::trust
