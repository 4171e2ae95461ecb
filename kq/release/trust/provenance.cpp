/*
 * Rebuilds the accepted TUF state by running a log of clock and metadata records, in order, over
 * the bootstrap root. A metadata record must match the running clock, decode, parse as its role
 * and pass the release rules before the database takes it; only then are its version, digest and
 * bytes recorded, and later records are judged against those. The memo runs the same replay from a
 * remembered prefix. The live check then compares a finished view with another trusted state, and
 * requires all four roles to be present.
 */
#include "kq/release/trust/provenance.h"

#include <algorithm>
#include <span>
#include <variant>

#include "kq/json/base64.h"
#include "kq/release/trust/utc_from_millis.h"

namespace kq::release::trust {
namespace {

template <class T>
const tuf::Metadata<T>& as(const RoleDocument& d) {
  return std::get<tuf::Metadata<T>>(d);
}

// Applies one accepted document to the replayed database.
Status apply_record(AcceptedMetadata& view, std::string_view role, std::uint32_t version,
                    ByteView bytes, const tuf::UtcTime& at) {
  auto& db = view.database;
  tuf::Result<tuf::Change> change = tuf::Change::accepted;
  if (role == "root") {
    change = db.update_root(bytes);
  } else if (role == "timestamp") {
    change = db.update_timestamp(bytes, at);
  } else if (role == "snapshot") {
    // The parent is needed before the update, because its description fixes the version, length
    // and SHA-256 that these bytes must have.
    if (!db.timestamp()) return fail("snapshot parent missing");
    KQ_TRY(check_parent_description(db.timestamp()->signed_data.snapshot_meta, version, bytes));
    change = db.update_snapshot(bytes, at);
  } else {  // targets; the role was checked by check_role_documents
    if (!db.snapshot()) return fail("targets parent missing");
    const tuf::MetaFile* meta = db.snapshot()->signed_data.role_meta("targets");
    if (meta == nullptr) return fail("targets parent description");
    KQ_TRY(check_parent_description(*meta, version, bytes));
    change = db.update_targets(bytes, at);
  }
  if (!change) return fail(tuf_error(change.error()));
  // A record that changes nothing is an error, so the log holds only documents that moved the
  // database forward.
  if (*change == tuf::Change::unchanged) return fail("redundant acceptance record");
  return ok();
}

void record_acceptance(AcceptedMetadata& view, std::string_view role, const RoleDocument& doc,
                       Bytes bytes) {
  // The digest is taken here, while `bytes` still has its content; the last line of this function
  // moves it away.
  view.versions.accepted[std::string(role)] = {document_version(doc), sha256_digest(bytes)};
  if (role == "timestamp") {
    // Taking the maximum means the floor used by the rollback rules cannot fall, whatever version
    // this document names.
    view.versions.advertised_snapshot = std::max(
        view.versions.advertised_snapshot, as<tuf::Timestamp>(doc).signed_data.snapshot_meta.version);
  } else if (role == "snapshot") {
    if (const auto* t = as<tuf::Snapshot>(doc).signed_data.role_meta("targets")) {
      view.versions.advertised_targets = std::max(view.versions.advertised_targets, t->version);
    }
  }
  view.documents[std::string(role)] = std::move(bytes);
}

Status replay_metadata(AcceptedMetadata& view, const std::optional<std::uint64_t>& clock,
                       const MetadataRecord& record) {
  // The time must equal the latest clock record exactly. After clocks 100 and 101, a metadata
  // record at 100 is refused, as is one that comes before any clock.
  if (!clock || record.at_ms != *clock) return fail("metadata clock provenance");
  const tuf::UtcTime at = KQ_TRY(utc_from_millis(record.at_ms));
  Bytes bytes = KQ_TRY(json::check_canonical_base64(record.bytes));
  const RoleDocument doc = KQ_TRY(check_role_documents(record.role, bytes));
  if (record.version != document_version(doc)) return fail("record version");
  // Runs before the database and the view change, so the document is compared with what earlier
  // records left in `versions`.
  KQ_TRY(check_snapshot_topology(view.versions, record.role, doc, bytes));
  KQ_TRY(apply_record(view, record.role, record.version, bytes, at));
  record_acceptance(view, record.role, doc, std::move(bytes));
  return ok();
}

// The view of a log without records: the bootstrap root alone.
Result<AcceptedMetadata> bootstrap_view(ByteView bootstrap_root) {
  // Also checks the root's size and signatures, so the version read from the database below
  // belongs to a root that was accepted.
  AcceptedMetadata view{std::nullopt, KQ_TRY(parse_bootstrap_root(bootstrap_root)), {}, {}};
  view.versions.accepted["root"] = {view.database.root().signed_data.version,
                                    sha256_digest(bootstrap_root)};
  view.documents["root"] = Bytes(bootstrap_root.begin(), bootstrap_root.end());
  return view;
}

// Replays `records` in order on top of `view`; its `last_clock` is the running clock.
Status replay_records(AcceptedMetadata& view, std::span<const Record> records) {
  for (const Record& record : records) {
    if (const auto* c = std::get_if<ClockRecord>(&record)) {
      // Only the range check matters here; the converted time is dropped.
      KQ_TRY(utc_from_millis(c->at_ms));
      // Clocks must rise strictly: after 100, a second 100 is refused and 101 passes.
      if (view.last_clock && c->at_ms <= *view.last_clock) return fail("historical clock order");
      view.last_clock = c->at_ms;
    } else {
      KQ_TRY(replay_metadata(view, view.last_clock, std::get<MetadataRecord>(record)));
    }
  }
  return ok();
}

}  // namespace

Result<tuf::TrustedState> parse_bootstrap_root(ByteView bootstrap_root) {
  if (bootstrap_root.size() > kBootstrapRootBound) return fail("bootstrap bound");
  // The size is checked first, so an oversized root is never parsed. Exactly 0x100000 bytes still
  // passes.
  auto state = tuf::TrustedState::from_root(bootstrap_root);
  if (!state) return fail(tuf_error(state.error()));
  return std::move(*state);
}

Result<AcceptedMetadata> check_metadata_provenance(const Payload& payload, ByteView bootstrap_root) {
  AcceptedMetadata view = KQ_TRY(bootstrap_view(bootstrap_root));
  KQ_TRY(replay_records(view, payload.records));
  return view;
}

Result<AcceptedMetadata> ReplayMemo::replay(const Payload& payload, ByteView bootstrap_root) {
  const std::span<const Record> records(payload.records);
  // Reuse needs a kept view, the same root bytes and the remembered records as an exact prefix.
  // The size test comes before std::equal, which would otherwise read past the end of a shorter
  // log.
  const bool extends = view_ && std::ranges::equal(bootstrap_, bootstrap_root) &&
                       records_.size() <= records.size() &&
                       std::equal(records_.begin(), records_.end(), records.begin());
  // Works on a copy of the kept view. If a later record fails, the early return leaves the memo as
  // it was after its last success.
  AcceptedMetadata view = extends ? *view_ : KQ_TRY(bootstrap_view(bootstrap_root));
  // With 2 records remembered and a log of 4, replay starts at index 2 and handles the last two.
  const std::size_t replayed = extends ? records_.size() : 0;
  KQ_TRY(replay_records(view, records.subspan(replayed)));
  // Reached only when the replay succeeded. Without a usable prefix, the old root and records are
  // dropped first, so that the three members again describe one and the same log.
  if (!extends) {
    bootstrap_.assign(bootstrap_root.begin(), bootstrap_root.end());
    records_.clear();
  }
  records_.insert(records_.end(), records.begin() + static_cast<std::ptrdiff_t>(replayed), records.end());
  view_ = view;
  return view;
}

Status check_parent_description(const tuf::MetaFile& description, std::uint32_t version,
                                ByteView bytes) {
  const auto sha = description.hashes.find("sha256");
  // Both fields are optional in a TUF description, but they are dereferenced below, so their
  // absence is refused here with its own text.
  if (!description.length || sha == description.hashes.end()) {
    return fail("parent length/SHA256 required");
  }
  const Digest digest = sha256_digest(bytes);
  // The stored hash may have any length. Its size is tested before std::equal, which reads 32
  // bytes from it.
  if (description.version == version && *description.length == bytes.size() &&
      sha->second.size() == 32 && std::equal(digest.begin(), digest.end(), sha->second.begin())) {
    return ok();
  }
  return fail("parent version/length/SHA256 mismatch");
}

Status check_live_durable(const AcceptedMetadata& durable, const tuf::TrustedState& live,
                          const tuf::UtcTime& now) {
  const tuf::TrustedState& d = durable.database;
  // These three tests come first because the code below dereferences the roles.
  if (!d.timestamp()) return fail("timestamp missing");
  if (!d.snapshot()) return fail("snapshot missing");
  if (!d.targets()) return fail("targets missing");
  if (tuf::is_expired(d.root().signed_data.expires, now) ||
      tuf::is_expired(d.timestamp()->signed_data.expires, now) ||
      tuf::is_expired(d.snapshot()->signed_data.expires, now) ||
      tuf::is_expired(d.targets()->signed_data.expires, now)) {
    return fail("current metadata expired");
  }
  // Compares the signed parts role by role. The presence of each optional live role is tested just
  // before it is dereferenced.
  if (!live.root().same_signed(d.root()) || !live.timestamp() ||
      !live.timestamp()->same_signed(*d.timestamp()) || !live.snapshot() ||
      !live.snapshot()->same_signed(*d.snapshot()) || !live.targets() ||
      !live.targets()->same_signed(*d.targets())) {
    return fail("live/durable identity mismatch");
  }
  // The role must be in the map, as the lookup is not checked. A replayed view meets this:
  // bootstrap_view stores the root, and record_acceptance stores the bytes of a role once the
  // database has taken them.
  const auto document = [&](std::string_view role) -> const Bytes& {
    return durable.documents.find(role)->second;
  };
  KQ_TRY(check_parent_description(d.timestamp()->signed_data.snapshot_meta,
                                  d.snapshot()->signed_data.version, document("snapshot")));
  const tuf::MetaFile* targets_meta = d.snapshot()->signed_data.role_meta("targets");
  if (targets_meta == nullptr) return fail("targets parent description");
  KQ_TRY(check_parent_description(*targets_meta, d.targets()->signed_data.version,
                                  document("targets")));
  // Judges the stored bytes against the view's final versions. A document at its own recorded
  // version passes the rollback rule only if its digest is the recorded one.
  for (std::string_view role : {"root", "timestamp", "snapshot", "targets"}) {
    const Bytes& bytes = document(role);
    const RoleDocument doc = KQ_TRY(check_role_documents(role, bytes));
    KQ_TRY(check_snapshot_topology(durable.versions, role, doc, bytes));
  }
  return ok();
}

}  // namespace kq::release::trust
