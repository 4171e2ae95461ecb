/*
 * Opens, creates and republishes trust.bin. Loading and creating both take the owner lease before
 * touching the file and end in wrap, which puts the held file, the lease and the log behind one
 * mutex. Later changes go through persist_trust_records, whose caller must hold that mutex: it
 * publishes the file first and only then changes the log in memory. A failed publication poisons
 * the state, and reopening builds a new one.
 */
#include "kq/release/trust/trust_store.h"

#include <cerrno>
#include <optional>

#include "kq/base/error_text.h"
#include "kq/platform/directory_ops.h"
#include "kq/platform/file_ops.h"
#include "kq/platform/ordinary_file.h"
#include "kq/release/trust/provenance.h"
#include "kq/release/trust/trust_frame.h"

namespace kq::release::trust {
namespace {

// Reads one byte more than the largest frame, so that a longer file fails the frame check.
constexpr std::uint64_t kTrustReadLimit = kTrustFrameCapacity + 1;

// Puts file and lease errors into the "trust publication: " form; errors of the frame, the payload
// and the root pass through without it.
std::unexpected<Error> publication_failure(Error error) {
  return fail(platform::trust_publication_error(std::move(error)));
}

// Each open gets its own generation counter at 0, a publication count of 0 and no poison.
// `payload_json` must be the text of `payload`, since later appends build on it.
TrustOwner wrap(platform::UniqueFd held, platform::PublicationTarget lease, ByteView bootstrap,
                Payload payload, std::string_view payload_json) {
  TrustOwner owner;
  owner.state = std::make_shared<TrustCell>(TrustState{
      std::move(held), std::move(lease), Bytes(bootstrap.begin(), bootstrap.end()),
      std::move(payload), PayloadJson(payload_json), 0, false});
  owner.generation = std::make_shared<Generation>(0);
  return owner;
}

}  // namespace

Result<TrustOwner> load_trust_store(const std::filesystem::path& trust_dir, ByteView bootstrap_root) {
  KQ_TRY(parse_bootstrap_root(bootstrap_root));
  const auto path = trust_dir / kTrustFileName;
  // Leased before the read, so another owner can't replace the file between reading and adopting
  // it.
  auto lease = platform::check_owner_lease(path, /*create=*/false);
  if (!lease) return publication_failure(std::move(lease).error());
  auto held = platform::check_selected_not_hardlink(*lease, /*create_new=*/false);
  if (!held) return publication_failure(std::move(held).error());
  Bytes frame = KQ_TRY(platform::read_up_to(held->get(), kTrustReadLimit));
  Payload payload = KQ_TRY(decode_trust_frame(frame, bootstrap_root));
  KQ_TRY(check_metadata_provenance(payload, bootstrap_root));
  std::string json = KQ_TRY(trust_payload_json(payload));
  return wrap(std::move(*held), std::move(*lease), bootstrap_root, std::move(payload), json);
}

Result<TrustOwner> save_trust_store(const std::filesystem::path& trust_dir, ByteView bootstrap_root) {
  KQ_TRY(parse_bootstrap_root(bootstrap_root));
  // Made in the directory that its path test holds.
  const platform::HeldPath held_dir = KQ_TRY(platform::hold_parent_of(trust_dir));
  // Fails on an existing directory before anything is leased, so an established log is never
  // replaced by an empty one.
  KQ_TRY(platform::make_directory_at(held_dir.parent.get(), held_dir.name));
  const auto path = trust_dir / kTrustFileName;
  auto lease = platform::check_owner_lease(path, /*create=*/true);
  if (!lease) return publication_failure(std::move(lease).error());
  Payload payload = new_trust_payload(bootstrap_root);
  std::string json = KQ_TRY(trust_payload_json(payload));
  const Bytes frame = KQ_TRY(frame_trust_json(json, /*compress=*/false));
  auto held = platform::check_selected_not_hardlink(*lease, /*create_new=*/true);
  if (!held) return publication_failure(std::move(held).error());
  // The content is written and synced before it is published, so the published name doesn't get
  // ahead of its data.
  KQ_TRY(platform::write_all(held->get(), frame));
  KQ_TRY(platform::sync_file(held->get()));
  if (auto s = platform::publish_state_file(*lease, *held, frame, kTrustFrameCapacity,
                                            /*keep_predecessor=*/false);
      !s) {
    return publication_failure(std::move(s).error());
  }
  return wrap(std::move(*held), std::move(*lease), bootstrap_root, std::move(payload), json);
}

Status persist_trust_records(TrustState& state, Payload payload, bool compress, bool counted) {
  if (state.attempt_poisoned) return fail("trust attempt poisoned; close and reopen");
  // Counted before the capacity check, so a counted call that is refused there still raises the
  // number. That refusal leaves the state unpoisoned and usable.
  if (counted) ++state.publication_count;
  KQ_TRY(check_record_capacity(payload));
  // An attempt only appends: its records' text goes into the JSON already published, and only
  // that text is encoded and hashed. Any other payload is encoded whole.
  const auto added = PayloadJson::appended_text(state.payload, payload);
  std::optional<PayloadJson> replaced;
  Bytes frame;
  if (added) {
    frame = KQ_TRY(state.published_json.frame_with(*added, compress));
  } else {
    const std::string json = KQ_TRY(trust_payload_json(payload));
    replaced.emplace(json);
    frame = KQ_TRY(frame_trust_json(json, compress));
  }
  if (auto s = platform::publish_state_file(state.lease, state.held, frame, kTrustFrameCapacity,
                                            /*keep_predecessor=*/true);
      !s) {
    // After a failed publication the file and the log in memory may no longer agree, so appending
    // to either is refused until a reopen reads the file again.
    state.attempt_poisoned = true;
    return publication_failure(std::move(s).error());
  }
  // Reached only after the file is published, so an earlier error leaves the log and its JSON as
  // they were.
  state.payload = std::move(payload);
  if (added) {
    state.published_json.append(*added);
  } else {
    state.published_json = std::move(*replaced);
  }
  return ok();
}

}  // namespace kq::release::trust
