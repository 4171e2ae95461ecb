/*
 * Lets an outside controller pause a running program at a named cut point, through files in a
 * directory that an environment variable names. enable_test_hooks decides from the channel
 * document whether the hooks work at all; until it has accepted a qualification channel,
 * qualification_cut returns at once. A cut that matches the control file writes a marker naming
 * the process, then polls for a release file until a deadline. The process-wide flags are atomics,
 * so threads may read them while another sets them.
 */
#include "kq/release/channel/qualification_hooks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <tuple>

#include "kq/base/error_text.h"
#include "kq/base/utf8.h"
#include "kq/json/codec.h"
#include "kq/json/writer.h"
#include "kq/platform/clock.h"
#include "kq/platform/durable_publication.h"
#include "kq/platform/file_ops.h"
#include "kq/platform/ordinary_file.h"
#include "kq/platform/process_identity.h"
#include "kq/platform/process_proc_file.h"
#include "kq/platform/public_file.h"
#include "kq/release/channel/channel.h"
#include "kq/release/channel/qualification_hooks_testing.h"

namespace kq::release {

namespace {

struct Control {
  std::string schema;
  std::string cut;
};

}  // namespace
}  // namespace kq::release

// Stands at global scope because a specialisation must be declared in a namespace that encloses
// its template. It must also come before the first json::read of Control, hence the break in the
// unnamed namespace.
template <>
struct kq::json::Fields<kq::release::Control> {
  using T = kq::release::Control;
  static constexpr std::string_view name = "Control";
  static constexpr auto list = FieldList{field("schema", &T::schema), field("cut", &T::cut)};
};

namespace kq::release {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kControlBound = 4096;
constexpr std::size_t kMarkerBound = 4096;
// Exactly the length of kContinue, so the two must change together.
constexpr std::size_t kReleaseBound = 8;
constexpr std::string_view kContinue = "continue";
constexpr auto kReleasePoll = std::chrono::milliseconds(10);

std::atomic<bool> g_hooks_enabled{false};
std::atomic<bool> g_warning_written{false};
std::atomic<std::int64_t> g_release_wait_ms{30000};

// The copy supplies the terminating null that getenv needs and a string_view does not promise.
const char* variable(std::string_view name) { return std::getenv(std::string(name).c_str()); }

void write_ignored_warning() {
  std::string names;
  for (const std::string_view name :
       {kFaultControlVariable, kGameDriveVariable, kBrowserHandoffVariable, kDriveVariable}) {
    if (variable(name) == nullptr) continue;
    if (!names.empty()) names += ' ';
    names += name;
  }
  // The flag is exchanged only when there is something to report, so a call that finds no variable
  // set does not use up the single warning of the process.
  if (names.empty() || g_warning_written.exchange(true)) return;
  const std::string line =
      "release_hooks_ignored: this release channel ignores test hooks: " + names + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

bool known_cut(std::string_view cut) {
  return std::find(kQualificationCuts.begin(), kQualificationCuts.end(), cut) !=
         kQualificationCuts.end();
}

// Whether the entry's attributes can be read (the entry exists, as a link or otherwise).
bool entry_present(const fs::path& path) { return platform::path_info(path, false).has_value(); }

Result<std::string> running_image() {
  auto image = platform::read_proc_link("/proc/self/exe");
  if (!image) return fail(os_error(image.error()));
  if (!valid_utf8(*image)) return fail("qualification image encoding");
  return std::move(*image);
}

// Keys are written by hand in alphabetical order at both levels, while strings go through the JSON
// writer for escaping.
std::string marker_text(std::string_view cut, std::string_view attempt, std::string_view image,
                        const platform::ProcessIdentity& process) {
  std::string out = "{\"attempt\":";
  json::append_string(out, attempt);
  out += ",\"cut\":";
  json::append_string(out, cut);
  out += ",\"image\":";
  json::append_string(out, image);
  out += ",\"process\":{\"created\":";
  json::append_u64(out, process.created);
  out += ",\"pid\":";
  json::append_u64(out, process.pid);
  out += "},\"schema\":";
  json::append_string(out, kFaultMarkerSchema);
  out += '}';
  return out;
}

Status write_marker(const fs::path& path, std::string_view text) {
  // Created in the control directory as its path test holds it, never by the whole path.
  const platform::HeldPath held = KQ_TRY(platform::hold_parent_of(path));
  platform::UniqueFd file = KQ_TRY(platform::open_file_at(
      held.parent.get(), held.name,
      {.access = platform::Access::read_write, .disposition = platform::Disposition::create_new}));
  KQ_TRY(platform::write_all(file.get(), as_bytes(text)));
  // Synced before the caller starts to wait, so the pause begins only once the marker's contents
  // are written out.
  KQ_TRY(platform::sync_file(file.get()));
  return ok();
}

// The deadline is tested before the file, so a wait of zero fails even if the release is already
// there. With the default of 30000 ms and a poll every 10 ms, the entry is looked for at most
// about 3000 times. The clock is monotonic, so setting the system time does not move the deadline.
Status wait_for_release(const fs::path& release) {
  const auto wait = std::chrono::milliseconds(g_release_wait_ms.load());
  const auto deadline = KQ_TRY(platform::monotonic_now()) + wait;
  for (;;) {
    if (KQ_TRY(platform::monotonic_now()) >= deadline) {
      return fail("qualification pause expired without explicit release");
    }
    if (entry_present(release)) return ok();
    std::this_thread::sleep_for(kReleasePoll);
  }
}

}  // namespace

// A document that fails to parse is treated like another channel: the hooks go off, even if an
// earlier call had turned them on.
void enable_test_hooks(ByteView channel_document) {
  const auto channel = parse_release_channel(channel_document);
  if (channel && channel->channel == "qualification") {
    g_hooks_enabled.store(true);
    return;
  }
  g_hooks_enabled.store(false);
  write_ignored_warning();
}

bool test_hooks_enabled() { return g_hooks_enabled.load(); }

// One bad variable fails the whole call, so qualification_cut also fails on a bad game drive path
// that it does not use itself. An unset variable is skipped, but one set to an empty value is
// refused, since an empty path is not absolute.
Result<std::map<std::string, std::string>> qualification_hook_environment() {
  std::map<std::string, std::string> hooks;
  if (!g_hooks_enabled.load()) return hooks;
  for (const std::string_view name :
       {kFaultControlVariable, kGameDriveVariable, kBrowserHandoffVariable}) {
    const char* raw = variable(name);
    if (raw == nullptr) continue;
    const std::string value = raw;
    if (!fs::path(value).is_absolute()) return fail("absolute qualification path required");
    if (auto checked = platform::check_publication_path(value); !checked) {
      return fail(platform::trust_publication_error(std::move(checked).error()));
    }
    if (!valid_utf8(value)) return fail("qualification path encoding");
    hooks.emplace(std::string(name), value);
  }
  return hooks;
}

// Returns ok without pausing when the hooks are off, the variable is unset, control.json is absent
// or another cut is named. Any other obstacle is an error and not a silent pass.
Status qualification_cut(std::string_view cut, std::string_view attempt) {
  const auto hooks = KQ_TRY(qualification_hook_environment());
  const auto found = hooks.find(std::string(kFaultControlVariable));
  if (found == hooks.end()) return ok();
  const fs::path directory = found->second;
  KQ_TRY(platform::require_ordinary_path(directory, /*directory=*/true));

  const fs::path control_path = directory / "control.json";
  if (!entry_present(control_path)) return ok();
  // Each file is read through the descriptor that passed the ordinary-file test.
  const platform::OrdinaryFile control_file = KQ_TRY(platform::open_ordinary_path(control_path));
  const Bytes control_bytes =
      KQ_TRY(platform::read_open_public_file(control_file.file.get(), kControlBound));
  const Control control = KQ_TRY(json::read<Control>(as_text(control_bytes)));
  // Checked before the cut is compared, so a misspelt name in the control file fails at the first
  // cut reached instead of never matching.
  if (control.schema != kFaultControlSchema || !known_cut(control.cut)) {
    return fail("qualification cut control refused");
  }
  if (control.cut != cut) return ok();

  const platform::ProcessIdentity self = KQ_TRY(platform::current_process_identity());
  const std::string image = KQ_TRY(running_image());
  const std::string marker = marker_text(cut, attempt, image, self);
  if (marker.size() > kMarkerBound) return fail("qualification marker bound");
  // The creation value tells apart two processes that were given the same id in turn. For pid 412
  // and creation value 9001, the marker is the cut's name followed by -412-9001.json and the
  // awaited file is release-412-9001.
  const std::string process = std::to_string(self.pid) + "-" + std::to_string(self.created);
  KQ_TRY(write_marker(directory / (std::string(cut) + "-" + process + ".json"), marker));

  const fs::path release = directory / ("release-" + process);
  // Waits only for the entry to exist, and its content is read once afterwards. The controller
  // must therefore move a finished file into place, since a half-written answer would be refused.
  KQ_TRY(wait_for_release(release));
  const platform::OrdinaryFile release_file = KQ_TRY(platform::open_ordinary_path(release));
  const Bytes answer = KQ_TRY(platform::read_open_public_file(release_file.file.get(), kReleaseBound));
  // The match is exact, so a trailing newline is not accepted.
  if (as_text(answer) != kContinue) return fail("qualification release refused");
  return ok();
}

namespace testing {

// Affects waits that start later; a wait under way has already fixed its deadline.
void set_qualification_release_wait(std::chrono::milliseconds wait) {
  g_release_wait_ms.store(wait.count());
}

// Clearing the warning flag as well lets one process exercise the warning more than once.
void reset_test_hooks(bool enabled) {
  g_hooks_enabled.store(enabled);
  g_warning_written.store(false);
}

}  // namespace testing

}  // namespace kq::release
