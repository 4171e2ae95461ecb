// The qualification test hooks: on the "qualification" channel a test can stop the program at a
// named cut point, look at the installation there, and then let the step go on or make it fail.
//
// A test sets VELQUOR_RELEASE_FAULT_CONTROL to a directory and writes control.json into it:
//   {"schema":"velquor.v4.release-fault-control/1","cut":"work_moved"}
// When the program reaches that cut point it writes the marker
// "<cut>-<pid>-<created>.json" into the directory and waits up to 30 seconds for the release
// file "release-<pid>-<created>", which must hold exactly "continue" for the step to go on.
// On every other channel the hooks are off: each cut point succeeds without touching the disk,
// and the set hook variables are named once in a warning on standard error.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>

#include "kq/base/bytes.h"
#include "kq/base/error.h"

namespace kq::release {

inline constexpr std::string_view kFaultControlVariable = "VELQUOR_RELEASE_FAULT_CONTROL";
inline constexpr std::string_view kGameDriveVariable = "VELQUOR_RELEASE_GAME_DRIVE";
inline constexpr std::string_view kBrowserHandoffVariable = "VELQUOR_RELEASE_BROWSER_HANDOFF";
inline constexpr std::string_view kDriveVariable = "VELQUOR_RELEASE_DRIVE";

inline constexpr std::string_view kFaultControlSchema = "velquor.v4.release-fault-control/1";
inline constexpr std::string_view kFaultMarkerSchema = "velquor.v4.release-fault-marker/1";

// Every name a control document may give. "none" and the last five stop nowhere in this
// program: a control naming one of them is valid and lets every cut point pass.
inline constexpr std::array<std::string_view, 23> kQualificationCuts = {
    "none",
    "stage_reserved",
    "move_intent",
    "work_moved",
    "retire_deleting",
    "retire_file_deleted",
    "retire_directory_deleted",
    "retire_before_clear",
    "work_file_deleted",
    "work_directory_deleted",
    "work_cache_phase",
    "work_cache_deleted",
    "work_before_clear",
    "stage_file_written",
    "candidate_selected",
    "launcher_spawned",
    "launcher_recorded",
    "launcher_resumed",
    "work_reserved",
    "helper_spawned",
    "helper_recorded",
    "helper_acknowledged",
    "launcher_before_ack",
};

// Turns the hooks on when the channel document parses and names the "qualification" channel,
// and off otherwise; when off, names the hook variables that are set (also when empty) in one
// line on standard error, once per process.
void enable_test_hooks(ByteView channel_document);

// Whether the hooks are on.
bool test_hooks_enabled();

// The hook variables present among VELQUOR_RELEASE_FAULT_CONTROL, VELQUOR_RELEASE_GAME_DRIVE and
// VELQUOR_RELEASE_BROWSER_HANDOFF, each checked: "absolute qualification path required", the
// publication path test's text ("trust publication: publication alias"), "qualification path
// encoding". Empty while the hooks are off.
Result<std::map<std::string, std::string>> qualification_hook_environment();

// Evaluates the cut point `cut` for the step named by `attempt`: succeeds at once unless the
// hooks are on, a control directory is set and its control.json names `cut`; then writes the
// marker, waits for the release file and succeeds only when it holds "continue". Blocks the
// calling thread while it waits.
Status qualification_cut(std::string_view cut, std::string_view attempt);

}  // namespace kq::release
