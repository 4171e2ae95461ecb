/*
 * Opens, creates and updates an installation whose state is one record in state/install.bin.
 * Opening and creating both end with a handle that holds two leases, the locked state file and the
 * record; changes then pass through replace_installation_state, which tests the new record against
 * the one in memory, publishes it and only then takes it over. Creation uses the same path for its
 * first change. The leases are taken before the record is read or written, which keeps a second
 * handle away in between.
 */
#include "kq/release/installation/installation.h"

#include <array>
#include <cstring>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/platform/directory_ops.h"
#include "kq/platform/file_ops.h"
#include "kq/platform/ordinary_file.h"
#include "kq/release/installation/identifier.h"
#include "kq/release/installation/installation_tree.h"
#include "kq/release/installation/state_rules.h"
#include "kq/release/package/package_frame.h"
#include "kq/release/records/install_frame.h"

namespace kq::release::installation {

namespace {

// Returns std::unexpected, so that callers with different Result types can all return it.
std::unexpected<Error> publication_failure(Error error) {
  return fail(platform::trust_publication_error(std::move(error)));
}

Result<Channel> parse_v2_channel(ByteView channel_json) {
  Channel channel = KQ_TRY(parse_release_channel(channel_json));
  if (channel.bootstrap_abi != 2) return fail("v2 writer requires bootstrap ABI2");
  return channel;
}

// Opens install.bin for reading only and requires the current writer's first ten bytes, so an
// installation of another writer is refused before anything in it is made or changed.
Status check_writer(const fs::path& install_file) {
  platform::UniqueFd file = KQ_TRY(platform::open_file(install_file, {}));
  std::array<std::uint8_t, kInstallWriterPrefix.size()> prefix{};
  const std::size_t got = KQ_TRY(platform::read_at(file.get(), 0, prefix));
  // An empty or cut-off install.bin ends here, with another message than a file whose ten bytes
  // are all there but differ.
  if (got != prefix.size()) return fail("failed to fill whole buffer");
  if (prefix != kInstallWriterPrefix) return fail("unsupported installation writer; namespace unchanged");
  return ok();
}

Result<platform::PublicationTarget> take_lease(const fs::path& path, bool create) {
  auto lease = platform::check_owner_lease(path, create);
  if (!lease) return publication_failure(std::move(lease).error());
  return std::move(*lease);
}

Result<platform::UniqueFd> hold_state_file(const platform::PublicationTarget& lease,
                                           bool create_new) {
  auto held = platform::check_selected_not_hardlink(lease, create_new);
  if (!held) return publication_failure(std::move(held).error());
  return std::move(*held);
}

// Creation goes on only for a seed of this writer's bootstrap ABI, or without a seed at all.
Status check_seed(const fs::path& root) {
  const fs::path seed = root / kSeedPackage;
  if (!platform::path_info(seed, /*follow_links=*/true)) return ok();
  const std::uint16_t abi = KQ_TRY(package::read_seed_package(seed));
  if (abi != 2) return fail("legacy seed requires its original installer");
  return ok();
}

Selection first_record(ByteView bootstrap_root, ByteView channel_json, std::string id) {
  Selection s;
  s.schema = std::string(kSelectionSchema);
  s.bootstrap_sha256 = hex_lower(sha256_digest(bootstrap_root));
  s.config_sha256 = hex_lower(sha256_digest(channel_json));
  s.installation_id = std::move(id);
  s.generation = 0;
  // Sequence 0 is the lowest floor, so a later record may raise it to any sequence from 1 up.
  s.release_floor = Floor{0, std::string(64, '0')};
  return s;
}

}  // namespace

Result<Installation> open_installation(const fs::path& root, ByteView bootstrap_root,
                                       ByteView channel_json) {
  KQ_TRY(platform::require_ordinary_path(root, /*directory=*/true));
  Channel channel = KQ_TRY(parse_v2_channel(channel_json));
  KQ_TRY(platform::require_ordinary_path(root / kStateDirectory, /*directory=*/true));
  KQ_TRY(check_writer(root / kInstallFile));

  Installation installation;
  // Taken after the writer test, because this call may make the owner file.
  installation.instance_lease = KQ_TRY(take_lease(root / kInstanceName, /*create=*/true));
  installation.state_lease = KQ_TRY(take_lease(root / kInstallFile, /*create=*/false));
  installation.state_file = KQ_TRY(hold_state_file(installation.state_lease, false));
  const Bytes frame = KQ_TRY(platform::read_up_to(installation.state_file.get(),
                                                  platform::read_limit_for(kInstallFrameMax)));
  installation.selection = KQ_TRY(decode_install_frame(frame));
  installation.trust = KQ_TRY(trust::load_trust_store(root / kTrustDirectory, bootstrap_root));
  installation.root = root;
  installation.channel = std::move(channel);
  installation.bootstrap_root.assign(bootstrap_root.begin(), bootstrap_root.end());
  installation.channel_json.assign(channel_json.begin(), channel_json.end());

  // The rules need the record, the channel and the trust store together, so they run last. A
  // failure destroys the local handle and with it the leases it holds.
  const RuleContext context{installation.bootstrap_root, installation.channel, installation.trust};
  KQ_TRY(check_installation_state(installation.selection, context, channel_json));
  return installation;
}

Result<Installation> create_installation(const fs::path& root, ByteView bootstrap_root,
                                         ByteView channel_json) {
  Channel channel = KQ_TRY(parse_v2_channel(channel_json));
  KQ_TRY(platform::require_ordinary_path(root, /*directory=*/true));
  // Runs before the first directory is made, so a refused seed leaves the root as it was.
  KQ_TRY(check_seed(root));
  // The root that the test of state/ holds is where state/ and releases/ are made, and state/
  // is opened from it for state/cache and state/staging; the trust store makes state/trust in
  // the directory that its own test holds.
  const platform::HeldPath state = KQ_TRY(platform::hold_parent_of(root / kStateDirectory));
  const int held_root = state.parent.get();
  // Everything made below, apart from releases/, lies in state/, so it comes first.
  KQ_TRY(platform::make_directory_at(held_root, state.name));

  Installation installation;
  installation.instance_lease = KQ_TRY(take_lease(root / kInstanceName, /*create=*/true));
  installation.trust = KQ_TRY(trust::save_trust_store(root / kTrustDirectory, bootstrap_root));
  KQ_TRY(platform::make_directory_at(held_root, std::string(kReleasesDirectory)));
  const platform::UniqueFd held_state =
      KQ_TRY(platform::open_ordinary_directory_at(held_root, state.name));
  for (const std::string_view below_state : {kCacheDirectory, kStagingDirectory}) {
    KQ_TRY(platform::make_directory_at(held_state.get(), fs::path(below_state).filename()));
  }

  Selection record =
      first_record(bootstrap_root, channel_json, KQ_TRY(new_random_identifier()));
  // install.bin comes last: until its frame is whole, open_installation cannot use it and
  // discard_failed_creation can still recognise the leftover.
  installation.state_lease = KQ_TRY(take_lease(root / kInstallFile, /*create=*/true));
  installation.state_file = KQ_TRY(hold_state_file(installation.state_lease, true));
  const Bytes frame = KQ_TRY(encode_install_frame(record));
  KQ_TRY(platform::write_all(installation.state_file.get(), frame));
  KQ_TRY(platform::sync_file(installation.state_file.get()));

  installation.root = root;
  installation.channel = std::move(channel);
  installation.bootstrap_root.assign(bootstrap_root.begin(), bootstrap_root.end());
  installation.channel_json.assign(channel_json.begin(), channel_json.end());
  installation.selection = record;
  // The frame written above has generation 0. The same record is now both the stored and the next
  // one, so the realm and floor tests pass and it is published again as generation 1.
  KQ_TRY(replace_installation_state(installation, std::move(record)));
  return installation;
}

Status replace_installation_state(Installation& installation, Selection next) {
  if (installation.poisoned) return fail("installation requires reopen");
  const Selection& stored = installation.selection;
  // Runs before the encoding, since it may fill next.retire, which must be part of the published
  // frame.
  KQ_TRY(check_retirement_capacity(stored, next));
  // A realm may be set where none was stored; afterwards it can be neither changed nor dropped.
  if (stored.realm && (!next.realm || realm_differs(*stored.realm, *next.realm))) {
    return fail("immutable installation realm");
  }
  // With a stored floor of sequence 7, sequence 6 is refused, 7 passes only with the same digest,
  // and 8 passes with any digest.
  if (next.release_floor.sequence < stored.release_floor.sequence ||
      (next.release_floor.sequence == stored.release_floor.sequence &&
       next.release_floor.sha256 != stored.release_floor.sha256)) {
    return fail("immutable release sequence floor");
  }
  // Adding 1 to this value would wrap to 0. This failure and those of the tests above do not
  // poison the handle, which stays usable.
  if (stored.generation == UINT64_MAX) return fail("installation generation exhausted");
  next.generation = stored.generation + 1;
  const Bytes frame = KQ_TRY(encode_install_frame(next));
  if (auto s = platform::publish_state_file(installation.state_lease, installation.state_file,
                                            frame, kInstallFrameMax, /*keep_predecessor=*/true);
      !s) {
    // The handle still holds the old record and does not know how far the new one got, so further
    // changes are stopped.
    installation.poisoned = true;
    return publication_failure(std::move(s).error());
  }
  installation.selection = std::move(next);
  return ok();
}

platform::PublicationTarget into_instance_lease(Installation&& installation) {
  // The local takes over every member, and its destruction closes what is left once the lease has
  // been moved into the result.
  Installation consumed = std::move(installation);
  return std::move(consumed.instance_lease);
}

}  // namespace kq::release::installation
