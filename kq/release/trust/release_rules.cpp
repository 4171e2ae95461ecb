/*
 * Parses a role's document under a size bound and judges it against the versions accepted so far.
 * The rules run in a fixed order: the shape of the document, then rollback within its own role,
 * then the versions its parents have advertised. Nothing here changes the state; the caller
 * records a document after it has passed. The last functions carry program errors through the TUF
 * library and turn its errors into text.
 */
#include "kq/release/trust/release_rules.h"

#include <any>

#include "kq/release/trust/metadata_download.h"

namespace kq::release::trust {
namespace {

bool has_sha256(const tuf::Hashes& hashes) { return hashes.contains("sha256"); }

bool describes_fully(const tuf::MetaFile& meta) { return meta.length.has_value() && has_sha256(meta.hashes); }

Status check_shape(const RoleDocument& document) {
  if (const auto* ts = std::get_if<tuf::Metadata<tuf::Timestamp>>(&document)) {
    if (!describes_fully(ts->signed_data.snapshot_meta)) return fail("parent length/SHA256 required");
  } else if (const auto* snap = std::get_if<tuf::Metadata<tuf::Snapshot>>(&document)) {
    const auto& meta = snap->signed_data.meta;
    // The count is tested first, so that begin() below is valid and names the only entry.
    if (meta.size() != 1) return fail("snapshot topology");
    if (meta.begin()->first != tuf::meta_file_name("targets")) return fail("targets description missing");
    if (!describes_fully(meta.begin()->second)) return fail("parent length/SHA256 required");
  } else if (const auto* tg = std::get_if<tuf::Metadata<tuf::Targets>>(&document)) {
    const auto& d = tg->signed_data.delegations;
    // A delegations object that is present but empty is accepted.
    if (d && (!d->keys.empty() || !d->roles.empty() || d->succinct_roles)) {
      return fail("delegations unsupported");
    }
    // The digest is dropped; the call is made for its error, so one target without a usable
    // SHA-256 refuses the whole document.
    for (const auto& [path, target] : tg->signed_data.targets) KQ_TRY(target_sha256(target));
  }
  return ok();
}

Status check_advertised(const AcceptedVersions& state, const RoleDocument& document) {
  if (const auto* ts = std::get_if<tuf::Metadata<tuf::Timestamp>>(&document)) {
    // An equal version passes: with 5 advertised, a timestamp naming 4 is refused and one naming 5
    // or 6 is not.
    if (ts->signed_data.snapshot_meta.version < state.advertised_snapshot) {
      return fail("advertised snapshot rollback");
    }
  } else if (const auto* snap = std::get_if<tuf::Metadata<tuf::Snapshot>>(&document)) {
    const auto* targets = snap->signed_data.role_meta("targets");
    // Two floors apply: the snapshot's own version against what a timestamp advertised, and the
    // targets version it names against what an earlier snapshot did.
    if (snap->signed_data.version < state.advertised_snapshot ||
        (targets != nullptr && targets->version < state.advertised_targets)) {
      return fail("snapshot or advertised targets rollback");
    }
  } else if (const auto* tg = std::get_if<tuf::Metadata<tuf::Targets>>(&document)) {
    if (tg->signed_data.version < state.advertised_targets) return fail("targets rollback");
  }
  return ok();
}

template <class T>
Result<RoleDocument> parse_as(tuf::Result<tuf::Metadata<T>> parsed) {
  if (!parsed) return fail(tuf_error(parsed.error()));
  return RoleDocument(std::move(*parsed));
}

}  // namespace

std::uint32_t document_version(const RoleDocument& document) {
  return std::visit([](const auto& m) { return m.signed_data.version; }, document);
}

Result<RoleDocument> check_role_documents(std::string_view role, ByteView bytes) {
  // Tested before parsing, so an oversized document is refused whatever its role.
  if (bytes.size() > kMetadataDocumentBound) return fail("metadata bound");
  if (role == "root") return parse_as(tuf::parse_root(bytes));
  if (role == "timestamp") return parse_as(tuf::parse_timestamp(bytes));
  if (role == "snapshot") return parse_as(tuf::parse_snapshot(bytes));
  if (role == "targets") return parse_as(tuf::parse_targets(bytes));
  return fail("unsupported metadata role");
}

Status check_snapshot_topology(const AcceptedVersions& state, std::string_view role,
                               const RoleDocument& document, ByteView bytes) {
  KQ_TRY(check_shape(document));
  if (auto it = state.accepted.find(role); it != state.accepted.end()) {
    const std::uint32_t v = document_version(document);
    // With version 3 accepted, 2 is refused, 4 passes, and 3 passes only with the same digest. One
    // version can therefore never stand for two contents.
    if (v < it->second.version || (v == it->second.version && sha256_digest(bytes) != it->second.sha256)) {
      return fail("role rollback or equivocation");
    }
  }
  return check_advertised(state, document);
}

Result<Digest> target_sha256(const tuf::TargetFile& target) {
  const auto it = target.hashes.find("sha256");
  if (it == target.hashes.end()) return fail("target SHA256 required");
  // The copy below writes as many bytes as the hash holds, so its size must match the digest
  // first.
  if (it->second.size() != 32) return fail("target SHA256 shape");
  Digest d;
  std::copy(it->second.begin(), it->second.end(), d.begin());
  return d;
}

std::string tuf_error_text(const tuf::Error& error) {
  switch (error.kind()) {
    case tuf::ErrorKind::bad_signature:
      return "release metadata signature invalid";
    case tuf::ErrorKind::expired:
      return "current metadata expired";
    case tuf::ErrorKind::repository:
      // The pointer form of any_cast gives null for another type, so only an Error stored by
      // wrap_program_error gets its own text back.
      if (const auto* own = std::any_cast<Error>(&error.source())) return own->text();
      return "release repository refused";
    default:
      return "TUF release verification refused";
  }
}

// Packs the program's error as the source of a repository error, the kind under which
// tuf_error_text looks for it.
tuf::Error wrap_program_error(Error error) {
  return tuf::Error::repository(std::string(kRepositoryErrorLabel), std::any(std::move(error)));
}

}  // namespace kq::release::trust
