/*
 * Makes the seed's package the active release of an installation that has none. The package is
 * read, checked, staged and extracted under a first authorization, then moved under a second one,
 * obtained from a new clock reading after the extraction. Both come from the same refresh, which
 * chooses between the seed's metadata and the channel's repository each time. The first step that
 * fails ends the admission with its error.
 */
#include "kq/release/flow/seed_admission.h"

#include "kq/platform/clock.h"
#include "kq/platform/ordinary_file.h"
#include "kq/platform/public_file.h"
#include "kq/release/flow/installer_timestamp.h"
#include "kq/release/installation/retirement.h"
#include "kq/release/installation/work.h"
#include "kq/release/package/launcher_image.h"
#include "kq/release/package/package_extraction.h"
#include "kq/release/package/package_frame.h"

namespace kq::release::flow {

Result<trust::TargetAuthorization> refresh_trust(const std::filesystem::path& seed_dir,
                                                 std::uint64_t now_ms,
                                                 installation::Installation& installation,
                                                 const Channel& channel) {
  // Stays false on every channel but "alpha", whose timestamp file is then the only one examined
  // here.
  bool remote = false;
  if (channel.channel == "alpha") {
    const std::filesystem::path timestamp = seed_dir / "metadata/timestamp.json";
    // Read through the descriptor that passed the ordinary-file test.
    const platform::OrdinaryFile file = KQ_TRY(platform::open_ordinary_path(timestamp));
    const Bytes bytes =
        KQ_TRY(platform::read_open_public_file(file.file.get(), kInstallerTimestampBound));
    // An error from the check ends the attempt; it does not select the other source.
    remote = KQ_TRY(check_installer_timestamp(bytes, now_ms));
  }
  // Either source works on the installation's own trust state, for the same target and time.
  if (!remote) return trust::update_trust(seed_dir, installation.trust, channel.target, now_ms);
  // A copy of the channel and a fresh flag that nothing in this flow sets.
  return trust::update_trust(Channel(channel), trust::CancelFlag(), installation.trust,
                             channel.target, now_ms);
}

Status admit_seed(installation::Installation& installation) {
  // Tested before the cleanup, so a refused call changes nothing.
  if (installation.selection.active) return fail("seed already admitted");
  KQ_TRY(installation::complete_pending_cleanup(installation));
  // Taken as copies, since later calls receive the installation by mutable reference.
  const std::filesystem::path root = installation.root;
  const Bytes bootstrap_root = installation.bootstrap_root;
  const Channel channel = installation.channel;
  const std::filesystem::path seed_dir = root / "seed";

  const std::uint64_t first_at = KQ_TRY(platform::system_utc_millis());
  const trust::TargetAuthorization first = KQ_TRY(refresh_trust(seed_dir, first_at, installation, channel));
  const package::VerifiedPackage package = KQ_TRY(
      package::read_package_frame(seed_dir / "client.vqa", first, installation.channel, bootstrap_root));
  // A release whose launcher could never start, or would run with a file of the installation
  // as its interpreter, is refused before anything is recorded for it.
  KQ_TRY(package::check_package_launcher(package.manifest, package.launcher_head, root));
  const std::filesystem::path stage =
      KQ_TRY(installation::stage_download(installation, package, first, WorkSource::seed));
  KQ_TRY(package::extract_package(package, stage, first));

  // The time is read again, not reused: an installer timestamp still valid at the first refresh
  // may have expired during extraction, and this refresh then goes to the repository.
  const std::uint64_t second_at = KQ_TRY(platform::system_utc_millis());
  const trust::TargetAuthorization second = KQ_TRY(refresh_trust(seed_dir, second_at, installation, channel));
  KQ_TRY(installation::move_staged_work(installation, package, stage, second));
  return ok();
}

}  // namespace kq::release::flow
