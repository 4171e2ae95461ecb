#include "kq/release/runtime/child_start.h"

#include <unistd.h>

#include <filesystem>

#include "kq/platform/child_pipe.h"
#include "kq/platform/exec_stop.h"
#include "kq/platform/mapped_files.h"
#include "kq/platform/ordinary_file.h"
#include "kq/release/runtime/unicode_text.h"

extern char** environ;

namespace kq::release::runtime {
namespace {

// The value of the first variable in `environment` named `name`.
bool find_variable(std::span<const std::string> environment, std::string_view name,
                   std::string_view& value) {
  for (const std::string& entry : environment) {
    const std::size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    if (std::string_view(entry).substr(0, eq) == name) {
      value = std::string_view(entry).substr(eq + 1);
      return true;
    }
  }
  return false;
}

std::vector<std::string> this_process_environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

Result<std::vector<std::string>> child_environment(std::span<const std::string> process_environment,
                                                   const ChildEnvironment& extra,
                                                   int ready_handle) {
  ChildEnvironment variables;
  for (std::string_view name : kWhitelistedVariables) {
    std::string_view value;
    if (find_variable(process_environment, name, value) && valid_utf8(value)) {
      variables[std::string(name)] = std::string(value);
    }
  }
  variables["PATH"] = std::string(kChildPath);
  for (const auto& [name, value] : extra) variables[name] = value;
  variables[std::string(kReadyHandleVariable)] = std::to_string(ready_handle);

  std::vector<std::string> block;
  block.reserve(variables.size());
  for (const auto& [name, value] : variables) {
    if (name.find('=') != std::string::npos || has_nul(name) || has_nul(value)) {
      return fail("child environment grammar");
    }
    block.push_back(name + "=" + value);
  }
  return block;
}

Result<SpawnedChild> spawn_child(const std::string& executable,
                                 std::span<const std::string> arguments,
                                 const ChildEnvironment& extra) {
  platform::OrdinaryFile file = KQ_TRY(platform::open_ordinary_path(executable));
  platform::PipeEnds pipe = KQ_TRY(platform::make_pipe());
  const std::vector<std::string> environment =
      KQ_TRY(child_environment(this_process_environment(), extra, pipe.write.get()));

  if (!valid_utf8(executable)) return fail("executable path");
  if (has_nul(executable)) return fail("process argument NUL");
  for (const std::string& argument : arguments) {
    if (has_nul(argument)) return fail("process argument NUL");
  }
  if (std::filesystem::path(executable).parent_path().empty()) return fail("executable parent");
  // The child keeps both under their numbers until it runs the image.
  KQ_TRY(platform::move_above_standard_descriptors(file.file));
  KQ_TRY(platform::move_above_standard_descriptors(file.directory));

  // The argument vector goes to the child as it is, so no quoting is needed on the way.
  platform::ChildSpec spec;
  spec.image = file.file.get();
  spec.arguments.push_back(executable);
  spec.arguments.insert(spec.arguments.end(), arguments.begin(), arguments.end());
  spec.environment = environment;
  spec.working_directory = file.directory.get();
  spec.inherited_fd = pipe.write.get();
  platform::SuspendedChild started = KQ_TRY(platform::start_suspended_child(spec));

  // The job ends the child on any failure from here on.
  SpawnedChild child{
      .identity = {},
      .job = std::move(started.job),
      .image = std::move(file.file),
      .ready_pipe = std::move(pipe.read),
      .gate = std::move(started.gate),
      .process = std::move(started.process),
      .interpreter = std::move(started.interpreter),
      .resumed = false,
  };
  child.identity = KQ_TRY(platform::process_identity_of(started.pid));
  // The child now holds the only write end, so the pipe breaks as soon as it ends.
  pipe.write.reset();
  return child;
}

Status ensure_child_held(const SpawnedChild& child) {
  if (child.job.keeper_ended()) return fail("process custody unknown");
  return ok();
}

Status resume_child(SpawnedChild& child, const ImageProof& prove,
                    const std::filesystem::path& root) {
  if (child.resumed) return fail("child already resumed");
  KQ_TRY(ensure_child_held(child));
  // Watched from its gate on, the child stops at its exec. Any failure below drops the stop,
  // which ends a child still held there.
  std::optional<platform::ExecStop> stop = KQ_TRY(platform::ExecStop::watch(child.identity.pid));
  // A child killed with its keeper breaks the gate; the keeper's end is then the reason.
  if (auto opened = stop ? child.gate.open(*stop) : child.gate.open(); !opened) {
    KQ_TRY(ensure_child_held(child));
    return opened;
  }
  child.resumed = true;
  bool ended = false;
  if (stop) ended = KQ_TRY(stop->wait_for_exec()) == platform::ExecStop::Exec::ended;
  // Stopped at its exec, the child has mapped nothing but what the exec mapped: its image and
  // the interpreter the kernel found for it, wherever its name led.
  if (stop && !ended && !root.empty()) {
    KQ_TRY(platform::check_mapped_files(child.identity.pid, child.image.get(), root));
  }
  if (prove && !ended) KQ_TRY(prove());
  if (stop) KQ_TRY(stop->release());
  return ok();
}

Status release_child_job(SpawnedChild& child) {
  KQ_TRY(ensure_child_held(child));
  if (auto released = child.job.release(); !released) {
    KQ_TRY(ensure_child_held(child));
    return released;
  }
  return ok();
}

Result<std::string> quote_argument(std::string_view argument) {
  if (has_nul(argument)) return fail("process argument NUL");
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      quoted.append(2 * backslashes + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  quoted += '"';
  return quoted;
}

}  // namespace kq::release::runtime
