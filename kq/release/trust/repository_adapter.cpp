/*
 * Puts the program's rules between the TUF client and the trust log. A fetch is admitted,
 * performed, bounded, parsed and judged before the client gets the bytes; a store repeats the
 * judgement and appends a record. Both sides share one AttemptContext, and a failure on either
 * sets the poison flag that stops later fetches and stores, except for the not-found that ends the
 * root walk. Accepted versions are derived by replaying the log, so each check sees what earlier
 * stores recorded.
 */
#include "kq/release/trust/repository_adapter.h"

#include <sys/stat.h>

#include <system_error>
#include <variant>

#include "kq/json/base64.h"
#include "kq/platform/file_ops.h"
#include "kq/platform/ordinary_file.h"
#include "kq/platform/public_file.h"
#include "kq/release/trust/provenance.h"
#include "kq/release/trust/release_rules.h"

namespace kq::release::trust {
namespace {

// Which requests the fetching repositories serve: root only by version, timestamp only
// unversioned, snapshot and targets both ways.
bool request_served(std::string_view role, std::uint32_t version) {
  // Version 0 means the unversioned name, so root/0 and timestamp/3 are refused while snapshot/0
  // and snapshot/1 both pass.
  if (role == "root") return version != 0;
  if (role == "timestamp") return version == 0;
  return role == "snapshot" || role == "targets";
}

// The not-found of exactly the root version asked for, which the client's root walk needs.
bool is_root_walk_end(const tuf::Error& error, std::string_view role, std::uint32_t version) {
  // The error must name the requested version too: a not-found for root 3 in answer to a request
  // for root 2 counts as a failed fetch.
  return error.kind() == tuf::ErrorKind::not_found && role == "root" && error.role() == "root" &&
         error.version() == version;
}

// Locks the trust mutex through poison_attempt, so callers must have released their own trust
// guard first.
tuf::Error wrap(AttemptContext& context, Error error) {
  poison_attempt(context);
  return wrap_program_error(std::move(error));
}

}  // namespace

tuf::Result<Bytes> read_seed_metadata(const std::filesystem::path& seed_dir, std::string_view role,
                                      std::uint32_t version) {
  const auto path = seed_dir / "metadata" / metadata_file_name(role, version);
  // Absent (or unreachable): the not-found that ends the client's walk over newer roots. A link
  // counts as present, and is then refused as not ordinary.
  struct stat attributes {};
  if (::lstat(path.c_str(), &attributes) != 0) return tuf::fail(tuf::Error::not_found(std::string(role), version));
  // The document is read through the descriptor that passed the ordinary-file test.
  auto file = platform::open_ordinary_path(path);
  if (!file) return tuf::fail(tuf::ErrorKind::repository, "seed metadata file refused");
  auto bytes = platform::read_open_public_file(file->file.get(), kMetadataDocumentBound);
  if (!bytes) return tuf::fail(tuf::ErrorKind::repository, "seed metadata refused");
  return std::move(*bytes);
}

Status check_update_cancelled(const std::atomic<bool>& flag) {
  if (flag.load()) return fail("update cancelled");
  return ok();
}

Status check_attempt_generation(const AttemptContext& context) {
  if (context.generation->load() != context.attempt_generation) {
    return fail("stale trust attempt generation");
  }
  return ok();
}

void poison_attempt(AttemptContext& context) {
  if (auto state = context.trust->lock()) (*state)->attempt_poisoned = true;
}

Result<Bytes> read_metadata_bounded(ByteView reader) {
  // The size is tested before the copy, so an oversized document costs no allocation; one of
  // exactly the bound passes.
  if (reader.size() > kMetadataDocumentBound) return fail("metadata bound");
  return Bytes(reader.begin(), reader.end());
}

tuf::Result<Bytes> FetchingRepository::fetch_metadata(const tuf::MetadataRequest& request) {
  AttemptContext& ctx = *context_;
  const std::string_view role = request.role;
  const std::uint32_t version = request.version;
  // Steps before the fetch: generation, request budget, poison flag, request shape.
  const Status admitted = [&]() -> Status {
    KQ_TRY(check_attempt_generation(ctx));
    // Budget is locked before trust here, and check_fetched drops its budget guard before it locks
    // trust, so the two are never taken in opposite order.
    auto budget = ctx.budget.lock();
    if (!budget) return fail("request budget");
    // Counts before comparing: request 64 passes and 65 is refused. Refused requests count as
    // well, including those whose shape is rejected further down.
    if (++(*budget)->requests > kMaxRequestsPerAttempt) return fail("metadata request bound");
    auto state = ctx.trust->lock();
    if (!state) return fail("trust mutex");
    if ((*state)->attempt_poisoned) return fail("poisoned remote");
    if (!request_served(role, version)) return fail("metadata request path/version");
    return ok();
  }();
  if (!admitted) return tuf::fail(wrap(ctx, admitted.error()));

  // Both guards ended with the lambda, so neither mutex is held while a possibly slow download
  // runs.
  auto fetched = fetch(role, version);
  if (!fetched) {
    if (is_root_walk_end(fetched.error(), role, version)) return tuf::fail(std::move(fetched).error());
    return tuf::fail(wrap(ctx, Error("release repository refused")));
  }
  auto checked = check_fetched(role, version, std::move(*fetched));
  if (!checked) return tuf::fail(wrap(ctx, std::move(checked).error()));
  return std::move(*checked);
}

Result<Bytes> FetchingRepository::check_fetched(std::string_view role, std::uint32_t version,
                                                Bytes fetched) {
  AttemptContext& ctx = *context_;
  // The fetch ran without locks, so a later attempt may have begun in the meantime.
  KQ_TRY(check_attempt_generation(ctx));
  Bytes body = KQ_TRY(read_metadata_bounded(fetched));
  {
    auto budget = ctx.budget.lock();
    if (!budget) return fail("metadata budget");
    (*budget)->bytes += body.size();
    // A total of exactly 16 MiB passes. The refused body stays counted, so the budget cannot
    // recover.
    if ((*budget)->bytes > kMaxBytesPerAttempt) return fail("metadata transfer bound");
  }
  const RoleDocument doc = KQ_TRY(check_role_documents(role, body));
  // An unversioned request has no number to compare; there the rollback rules alone judge the
  // version.
  if (version != 0 && document_version(doc) != version) return fail("requested metadata version");
  auto state = ctx.trust->lock();
  if (!state) return fail("trust mutex");
  const AcceptedMetadata view = KQ_TRY(ctx.replay.replay((*state)->payload, (*state)->bootstrap));
  KQ_TRY(check_snapshot_topology(view.versions, role, doc, body));
  return body;
}

tuf::Result<Bytes> SeedRepository::fetch(std::string_view role, std::uint32_t version) {
  return read_seed_metadata(seed_dir_, role, version);
}

tuf::Result<Bytes> RemoteMetadataRepository::fetch(std::string_view role, std::uint32_t version) {
  DownloadOutcome outcome = start_metadata_download(repository_base_, cancelled_.flag(), role, version, anchors_);
  if (auto* body = std::get_if<DownloadedBody>(&outcome)) return std::move(body->bytes);
  if (auto* missing = std::get_if<DocumentNotFound>(&outcome)) {
    return tuf::fail(tuf::Error::not_found(std::move(missing->role), missing->version));
  }
  return tuf::fail(tuf::ErrorKind::repository, "metadata download failed");
}

tuf::Status TrustStoreRepository::store_metadata(std::string_view role, std::uint32_t version,
                                                 ByteView bytes) {
  if (auto s = store(role, version, bytes); !s) return tuf::fail(wrap(*context_, std::move(s).error()));
  return {};
}

Status TrustStoreRepository::store(std::string_view role, std::uint32_t version, ByteView reader) {
  AttemptContext& ctx = *context_;
  KQ_TRY(check_attempt_generation(ctx));
  const Bytes bytes = KQ_TRY(read_metadata_bounded(reader));
  // Held until return, so no other record can slip in between the replay, the checks and the
  // write.
  auto locked = ctx.trust->lock();
  if (!locked) return fail("trust mutex");
  TrustState& state = **locked;
  if (state.attempt_poisoned) return fail("poisoned callback");
  const RoleDocument doc = KQ_TRY(check_role_documents(role, bytes));
  const AcceptedMetadata view = KQ_TRY(ctx.replay.replay(state.payload, state.bootstrap));
  // The newest clock record must be this attempt's own; a log without one is refused too.
  if (!view.last_clock || *view.last_clock != ctx.now_ms) return fail("callback generation/time");
  KQ_TRY(check_snapshot_topology(view.versions, role, doc, bytes));
  if (version != 0) {
    // The numbered copy of a root that was just stored unversioned: nothing new to record.
    const auto root = view.versions.accepted.find("root");
    // For example, root 2 is first stored with version 0 and recorded, then stored again with
    // version 2. The second call passes only if the accepted root has that version and the same
    // digest.
    if (role != "root" || document_version(doc) != version || root == view.versions.accepted.end() ||
        root->second.version != version || root->second.sha256 != sha256_digest(bytes)) {
      return fail("invalid root alias");
    }
    return persist_trust_records(state, state.payload, /*compress=*/false, /*counted=*/true);
  }
  // The longer log is built as a copy and replayed before it is persisted, so a record the replay
  // refuses never reaches the store. The rules above let an already accepted document pass; its
  // repeat is refused from here on.
  Payload next = state.payload;
  next.records.push_back(MetadataRecord{ctx.now_ms, std::string(role), document_version(doc),
                                        json::encode_base64(bytes)});
  KQ_TRY(ctx.replay.replay(next, state.bootstrap));
  return persist_trust_records(state, std::move(next), /*compress=*/false, /*counted=*/true);
}

}  // namespace kq::release::trust
