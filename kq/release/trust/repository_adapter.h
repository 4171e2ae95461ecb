// The program's side of the TUF client's repositories during one trust attempt: the seed and
// remote repositories that fetch role documents within the attempt's request and byte budgets
// and the release rules, and the trust store repository that records every accepted document in
// trust.bin before the client goes on.
//
// Every failure of the program's own is handed to the TUF client as a repository error
// labelled "release-trust" that carries the kq::Error, and poisons the attempt; the one error
// passed through unchanged is the not-found of the root version that was asked for, which ends
// the client's walk over newer roots.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "kq/base/error.h"
#include "kq/release/trust/cancel_flag.h"
#include "kq/release/trust/metadata_download.h"
#include "kq/release/trust/poison_mutex.h"
#include "kq/release/trust/provenance.h"
#include "kq/release/trust/trust_store.h"
#include "kq/tuf/repository.h"

namespace kq::release::trust {

inline constexpr std::uint64_t kMaxRequestsPerAttempt = 64;
inline constexpr std::uint64_t kMaxBytesPerAttempt = 0x1000000;

struct MetadataBudget {
  std::uint64_t requests = 0;
  std::uint64_t bytes = 0;
};

// What one attempt shares with its repositories; only the budget and the replay memo change
// after creation.
struct AttemptContext {
  std::shared_ptr<TrustCell> trust;
  std::shared_ptr<Generation> generation;
  std::uint64_t now_ms = 0;
  PoisonMutex<MetadataBudget> budget;
  std::uint64_t attempt_generation = 0;
  ReplayMemo replay;  // every replay of the attempt's log; used only with the trust mutex held
};

// Reads `seed_dir`/metadata/<file name>, canonically resolved, as an ordinary file with one
// link, at most 1 MiB: the body, the TUF not-found for a path that does not resolve, or a
// failure whose text callers discard.
tuf::Result<Bytes> read_seed_metadata(const std::filesystem::path& seed_dir, std::string_view role,
                                      std::uint32_t version);

// "update cancelled" when the flag is set.
Status check_update_cancelled(const std::atomic<bool>& flag);

// "stale trust attempt generation" once a later attempt has begun.
Status check_attempt_generation(const AttemptContext& context);

// Sets attempt_poisoned unless the trust mutex is poisoned; never fails.
void poison_attempt(AttemptContext& context);

// Reads a whole document, "metadata bound" above 1 MiB.
Result<Bytes> read_metadata_bounded(ByteView reader);

// The fetch steps shared by both fetching repositories, around `fetch` (the seed read or the
// download).
class FetchingRepository : public tuf::RemoteRepository {
 public:
  explicit FetchingRepository(std::shared_ptr<AttemptContext> context)
      : context_(std::move(context)) {}
  tuf::Result<Bytes> fetch_metadata(const tuf::MetadataRequest& request) final;

 protected:
  virtual tuf::Result<Bytes> fetch(std::string_view role, std::uint32_t version) = 0;
  std::shared_ptr<AttemptContext> context_;

 private:
  Result<Bytes> check_fetched(std::string_view role, std::uint32_t version, Bytes body);
};

class SeedRepository final : public FetchingRepository {
 public:
  SeedRepository(std::filesystem::path seed_dir, std::shared_ptr<AttemptContext> context)
      : FetchingRepository(std::move(context)), seed_dir_(std::move(seed_dir)) {}

 private:
  tuf::Result<Bytes> fetch(std::string_view role, std::uint32_t version) override;
  std::filesystem::path seed_dir_;
};

class RemoteMetadataRepository final : public FetchingRepository {
 public:
  RemoteMetadataRepository(std::string repository_base, CancelFlag cancelled,
                           std::shared_ptr<AttemptContext> context, TlsAnchors anchors = {})
      : FetchingRepository(std::move(context)),
        repository_base_(std::move(repository_base)),
        cancelled_(std::move(cancelled)),
        anchors_(std::move(anchors)) {}

 private:
  tuf::Result<Bytes> fetch(std::string_view role, std::uint32_t version) override;
  std::string repository_base_;
  CancelFlag cancelled_;
  TlsAnchors anchors_;
};

class TrustStoreRepository final : public tuf::LocalRepository {
 public:
  explicit TrustStoreRepository(std::shared_ptr<AttemptContext> context)
      : context_(std::move(context)) {}
  tuf::Status store_metadata(std::string_view role, std::uint32_t version, ByteView bytes) override;

 private:
  Status store(std::string_view role, std::uint32_t version, ByteView bytes);
  std::shared_ptr<AttemptContext> context_;
};

}  // namespace kq::release::trust
