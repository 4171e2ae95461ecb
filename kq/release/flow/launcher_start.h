// The last step of a run: the active release's launcher started in custody, and its readiness
// message awaited and checked.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq/base/error.h"
#include "kq/release/runtime/child_start.h"
#include "kq/release/runtime/readiness_ack.h"
#include "kq/release/installation/installation.h"
#include "kq/release/package/manifest_policy.h"
#include "kq/release/records/installation_records.h"

namespace kq::release::flow {

using runtime::ReadinessOutcome;

// How long a started launcher has to send its readiness message.
inline constexpr std::chrono::seconds kReadinessLimit{30};
// The longest pause between two looks at a launcher that has not answered yet; a look comes
// sooner when its message arrives or it ends.
inline constexpr std::chrono::milliseconds kReadinessPoll{10};

// Waits, blocking, until the child's pipe holds data, the child ends or `limit` passes.
// Data: exactly 37 bytes must be waiting ("readiness IPC bound" otherwise), and they must be a
// message for `attempt_id` from this very child ("readiness IPC identity"): Ready. The child
// ended first: ExitedEarly. The limit passed: the child's job is released (it keeps running)
// and the outcome is Unconfirmed. "process custody unknown" when the child's exit cannot be
// tested or its job no longer holds it. The message is read once; nothing after it is ever read.
Result<ReadinessOutcome> await_readiness(runtime::SpawnedChild& child,
                                         std::string_view attempt_id,
                                         std::chrono::milliseconds limit);

// "--install-root", the root, "--attempt", the attempt id; "installation path encoding" for a
// root that is not UTF-8.
Result<std::vector<std::string>> launcher_arguments(std::string_view install_root,
                                                    std::string_view attempt_id);

// The launcher's variables beyond the whitelist: the qualification hook variables this process
// was started with (when the hooks are on; their errors pass through) and, with a drive path,
// VELQUOR_RELEASE_DRIVE ("installation path encoding" for a path that is not UTF-8).
Result<runtime::ChildEnvironment> launcher_environment(const std::optional<std::string>& drive);

// The name of a release's launcher inside its directory.
inline constexpr std::string_view kLauncherName = package::kLauncherFileName;

// The launcher of `release`, verified in `release_dir` of the installation at `root`, as a
// program its start could run: the file is opened once in that directory (the texts of
// open_ordinary_path), proven through that descriptor to be the manifest's ("file length",
// "inventory file identity"), and judged through it against the release's platform and the
// installation: "velquor-launcher.exe: " before the text of package::check_launcher_file
// ("Exec format error (os error 8)", "program interpreter not absolute", "program interpreter
// inside the installation"). A launcher the manifest does not declare fails as a missing file.
Status check_launcher_program(const std::filesystem::path& root,
                              const std::filesystem::path& release_dir, const Release& release);

// Success when the processes a recorded transition names are gone: its child, and its parent
// unless that is `self` (the parent of a launch that failed earlier in this very process).
Status ensure_transition_processes_gone(const Handoff& transition, const ProcessIdentity& self);

// Starts the active release's launcher in custody and waits for its readiness. Takes the
// installation and has closed it by the time it returns, before the launcher runs on success.
// Records the attempt before the launcher exists and its exact identity while it is suspended.
// The launcher must be a native program, never a script: any other file is refused before a
// process is made ("Exec format error (os error 8)"). The launcher that runs is the file the
// child start tested, and its bytes are proven to be the manifest's on that very file both
// before its exec and, reading every byte, after it: where the child can be traced, while it is
// stopped before its first instruction, so that none of its code runs unless proven; elsewhere
// just after it began to run. No file of the installation may be its interpreter: one whose
// name resolves below the root is refused before the launcher's gate opens, and where the child
// can be traced, one that the kernel mapped all the same (a link changed meanwhile, a name that
// leads through the launcher's own working directory) is ended at its exec stop, before it runs
// ("program interpreter inside the installation"). A launcher that another process traces at
// its gate is ended before it runs ("child traced by another process"). A launcher changed
// since the release was verified fails as the verification fails for a changed file ("file
// length", "inventory file identity") and is ended with its job. Texts: "no completed active
// release", "exact prior process is still live", and those of the steps it calls.
Result<ReadinessOutcome> start_launcher(installation::Installation installation,
                                        const std::optional<std::string>& drive);

}  // namespace kq::release::flow
