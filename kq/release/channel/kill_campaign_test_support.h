// Test helpers of the kill campaigns: a program run as a child that the test kills with SIGKILL
// when it decides, and the fault control directory through which a run stops at a cut point.
// Test code only.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kq/release/channel/qualification_hooks.h"

namespace kq::release::testing {

// How a killable run ended: killed, or with the exit status of a run that ended by itself
// (-1 when it ended otherwise), and what it wrote on its standard output and error.
struct KilledRun {
  bool killed = false;
  int status = -1;
  std::string output;
  bool reached(std::string_view line) const { return output.find(std::string(line) + "\n") != std::string::npos; }
  std::string failure() const { return "status " + std::to_string(status) + ": " + output; }
};

// A campaign's bound from the environment variable `name`, or `fallback` when it is unset.
inline std::uint64_t campaign_setting(const char* name, std::uint64_t fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::strtoull(value, nullptr, 10) : fallback;
}

// The environment of a run: `settings` ("NAME=value") and, from this process, what the
// sanitizers and the programs' search need.
inline std::vector<std::string> run_environment(std::vector<std::string> settings) {
  for (const char* keep : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TMPDIR"}) {
    if (const char* value = std::getenv(keep)) settings.push_back(std::string(keep) + "=" + value);
  }
  return settings;
}

// Runs `args` (the program first) with `environment`, its input from /dev/null and its output
// and errors into `output_file`. `kill_when`, asked every `poll` with the child's id, decides
// when to kill it with SIGKILL.
inline KilledRun run_killable(std::vector<std::string> args, std::vector<std::string> environment,
                              const std::filesystem::path& output_file,
                              const std::function<bool(pid_t)>& kill_when,
                              std::chrono::milliseconds poll = std::chrono::milliseconds(1)) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  const int out = ::open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out);
  ::close(in);
  KilledRun run;
  int status = 0;
  for (;;) {
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
    if (kill_when(pid)) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(poll);
  }
  run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  std::ifstream in_file(output_file, std::ios::binary);
  run.output.assign(std::istreambuf_iterator<char>(in_file), std::istreambuf_iterator<char>());
  return run;
}

// Makes the control directory name `cut` as the point where a run stops, and clears the
// markers of earlier runs.
inline void write_fault_control(const std::filesystem::path& control, std::string_view cut) {
  std::filesystem::create_directories(control);
  for (const auto& e : std::filesystem::directory_iterator(control)) std::filesystem::remove(e.path());
  std::ofstream(control / "control.json", std::ios::binary | std::ios::trunc)
      << "{\"schema\":\"" << kFaultControlSchema << "\",\"cut\":\"" << cut << "\"}";
}

// Whether the run with process id `pid` has written its marker of `cut` into `control`.
inline bool cut_marker_written(const std::filesystem::path& control, std::string_view cut, pid_t pid) {
  const std::string prefix = std::string(cut) + "-" + std::to_string(pid) + "-";
  for (const auto& e : std::filesystem::directory_iterator(control)) {
    if (e.path().filename().string().starts_with(prefix)) return true;
  }
  return false;
}

// Lets the run with process id `pid`, paused at `cut`, go on; false when it has not reached it.
inline bool release_cut(const std::filesystem::path& control, std::string_view cut, pid_t pid) {
  const std::string prefix = std::string(cut) + "-" + std::to_string(pid) + "-";
  for (const auto& e : std::filesystem::directory_iterator(control)) {
    const std::string name = e.path().filename().string();
    if (!name.starts_with(prefix) || !name.ends_with(".json")) continue;
    // The marker is named by the cut and the process, the answer by the process alone; it is
    // moved into place whole, so the run never reads it half-written.
    const std::string process = name.substr(cut.size() + 1, name.size() - cut.size() - 6);
    const std::filesystem::path written = control / ("answer-" + process);
    std::ofstream(written, std::ios::binary | std::ios::trunc) << "continue";
    std::filesystem::rename(written, control / ("release-" + process));
    return true;
  }
  return false;
}

}  // namespace kq::release::testing
