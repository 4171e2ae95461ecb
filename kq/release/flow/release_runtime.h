// One run of the bootstrap against one installation root: ownership, the first run's seed,
// the recorded transition (hand-off, candidate, fallback), and the launch of the active release.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/release/installation/installation.h"
#include "kq/release/records/installation_records.h"

namespace kq::release::flow {

// The seed files a first run requires, under the root's "seed", in the order they are tested.
inline constexpr std::string_view kSeedFiles[] = {
    "client.vqa", "metadata/1.root.json", "metadata/timestamp.json", "metadata/snapshot.json",
    "metadata/targets.json"};

// The whole run. Holds the installation mutex from its start to its end, and at most one open
// installation at a time; both are let go of before the run returns.
Status run_release_runtime(const std::optional<std::string>& drive,
                           const std::filesystem::path& install_root, ByteView bootstrap_root,
                           ByteView channel_json, bool recover_previous);

// A first run: the seed's directory and files must be ordinary, then the installation is
// created and the seed admitted; the handle is closed either way.
Status install_seed(const std::filesystem::path& install_root, ByteView bootstrap_root,
                    ByteView channel_json);

// Recovery from a recorded transition: the release that ran before it becomes active again.
Status record_startup_failure(installation::Installation& installation, std::string_view attempt,
                              FailureReason reason);

// Recovery without a transition: active and previous exchange places.
Status fall_back_to_previous(installation::Installation& installation);

// A waiting hand-off: the prepared release becomes active once its launcher is a program its
// start could run (check_launcher_program) and the realm accepts it. The handle is given back,
// or closed with the error; nothing is written before both have passed.
Result<installation::Installation> complete_handoff(installation::Installation installation,
                                                    std::string_view attempt);

// A candidate made active by a hand-off is verified and asked of the realm again.
Status confirm_candidate(installation::Installation& installation);

// The tail of every run: the seed when nothing is active, pending cleanup (its failure only
// reopens the installation), then the launcher start and its outcome.
Status launch_active_release(installation::Installation installation,
                             const std::optional<std::string>& drive,
                             const std::filesystem::path& install_root, ByteView bootstrap_root,
                             ByteView channel_json);

}  // namespace kq::release::flow
