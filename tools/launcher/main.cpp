// A stand-in for a release's launcher, for tests and the demo installation.
//
//   velquor-launcher.exe --install-root ROOT --attempt ID [--mode MODE]
//
// It reads the number of its inherited pipe from VELQUOR_RELEASE_READY_HANDLE, writes one
// 37-byte readiness message in a single write and keeps running until it is stopped by a
// signal. The mode (the flag, else VELQUOR_LAUNCHER_MODE, else "ready") changes that for tests:
//   ready          the message, then keep running
//   exit-early     end at once without a message
//   silent         never write, keep running
//   exit-after-ack the message, then end at once
//   split          the message in two writes 300 ms apart
//   long           the message and one byte more, in one write
//   twice          two messages, one write each
//   bad-magic, bad-attempt, bad-status, bad-pid, bad-created
//                  a message with that field wrong
//   grandchild     start a process of its own that keeps running, then the message
//   grandchild-exit-early
//                  start a process of its own that keeps running, then end at once without a
//                  message
//   thread-only    never write; the first thread ends and a second one keeps the process running
// VELQUOR_LAUNCHER_REPORT names a file that receives "launcher PID" (and "grandchild PID") as
// soon as the launcher runs; VELQUOR_LAUNCHER_LIFETIME_SECONDS ends it after that many seconds.
//
// Started by a bootstrap, the launcher sees none of those variables: the bootstrap passes only
// its whitelist and, on the qualification channel, the drive path VELQUOR_RELEASE_DRIVE. That
// path names a directory that steers it instead:
//   DRIVE/launcher-mode       the mode (its first line; "ready" when the file is absent)
//   DRIVE/launcher-lifetime   seconds before it ends by itself
//   DRIVE/launchers           receives one line "PID ATTEMPT ROOT" per started launcher
//   DRIVE/launcher-resolve    the path of the stand-in update helper: a launcher that sent its
//                             message then has it resolve the activation, as a release's own
//                             launcher does once the bootstrap has let go of the installation
//                             (velquor-update-helper.exe --resolve, with the bootstrap's
//                             documents DRIVE/channel.json and DRIVE/root.json); the helper's
//                             outcome goes to DRIVE/resolved-PID
// Whatever steers it, a launcher ends by itself after kDefaultLifetimeSeconds unless told
// otherwise, so that no test leaves one running for long.
#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "kq/platform/process_identity.h"
#include "kq/release/runtime/readiness_ack.h"
#include "tools/arguments/tool_arguments.h"

namespace {

using kq::release::runtime::ReadinessAck;

constexpr int kUsageExit = 2;
constexpr int kHandleExit = 3;
constexpr int kWriteExit = 4;
constexpr long kDefaultLifetimeSeconds = 120;

const char* env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

bool parse_int(std::string_view text, long& value) {
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && ptr == text.data() + text.size();
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The 16 bytes of a 32-digit attempt id (digits of either case).
bool parse_attempt(std::string_view text, std::array<std::uint8_t, 16>& bytes) {
  if (text.size() != 32) return false;
  for (std::size_t i = 0; i < 16; ++i) {
    const int high = hex_digit(text[2 * i]);
    const int low = hex_digit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return true;
}

// Written aside and renamed, so a reader sees the whole file or none.
void write_file(const std::string& path, const std::string& text) {
  const std::string partial = path + ".partial";
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (written) ::rename(partial.c_str(), path.c_str());
}

void write_report(const std::string& text) {
  if (const char* path = env("VELQUOR_LAUNCHER_REPORT")) write_file(path, text);
}

long g_lifetime = kDefaultLifetimeSeconds;

[[noreturn]] void keep_running() {
  for (long waited = 0; waited < g_lifetime; ++waited) ::sleep(1);
  std::_Exit(0);
}

// The first line of DRIVE/name, without its line end; empty when there is none.
std::string drive_setting(const char* drive, const char* name) {
  const std::string path = std::string(drive) + "/" + name;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buffer[256];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  if (n <= 0) return {};
  std::string text(buffer, static_cast<std::size_t>(n));
  text = text.substr(0, text.find_first_of("\r\n"));
  return text;
}

void append_line(const std::string& path, const std::string& line) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const ssize_t ignored = ::write(fd, line.data(), line.size());
  (void)ignored;
  ::close(fd);
}

// Ends the first thread while a second one keeps the process running.
[[noreturn]] void keep_running_in_another_thread() {
  pthread_t thread;
  if (::pthread_create(&thread, nullptr, [](void*) -> void* { keep_running(); }, nullptr) != 0) {
    std::_Exit(kUsageExit);
  }
  ::pthread_exit(nullptr);
}

bool write_all_at_once(int fd, const std::uint8_t* bytes, std::size_t size) {
  return ::write(fd, bytes, size) == static_cast<ssize_t>(size);
}

// Runs the resolver named by DRIVE/launcher-resolve in a process of its own and waits for it.
void resolve_activation(const char* drive, std::string_view install_root) {
  const std::string resolver = drive_setting(drive, "launcher-resolve");
  const std::string d(drive);
  const std::string root(install_root);
  const std::string report = d + "/resolved-" + std::to_string(::getpid());
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    const std::string channel = d + "/channel.json", metadata = d + "/root.json";
    ::execl(resolver.c_str(), resolver.c_str(), "--resolve", "--install-root", root.c_str(),
            "--channel", channel.c_str(), "--root", metadata.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (pid > 0) ::waitpid(pid, nullptr, 0);
}

constexpr std::string_view kModes[] = {
    "ready", "exit-early", "silent", "exit-after-ack", "split", "long", "twice", "bad-magic",
    "bad-attempt", "bad-status", "bad-pid", "bad-created", "grandchild",
    "grandchild-exit-early", "thread-only"};

const kq::tools::Syntax kSyntax{
    "velquor-launcher.exe",
    "usage: velquor-launcher.exe --install-root ROOT --attempt ID [--mode MODE]\n"
    "A stand-in for a release's launcher: writes the readiness message for attempt ID (32\n"
    "hexadecimal digits) on the pipe VELQUOR_RELEASE_READY_HANDLE names, then keeps running.\n"
    "MODE: ready, exit-early, silent, exit-after-ack, split, long, twice, bad-magic,\n"
    "bad-attempt, bad-status, bad-pid, bad-created, grandchild, grandchild-exit-early,\n"
    "thread-only.\n",
    {{"--install-root", false, true}, {"--attempt", false, true}, {"--mode"}},
    {}};

}  // namespace

int main(int argc, char** argv) {
  const auto args = kq::tools::read_arguments(
      std::span<char* const>(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)), kSyntax);
  if (!args) return args.error();
  const std::string& install_root = args->options.at("--install-root");
  const std::string& attempt = args->options.at("--attempt");
  std::string_view mode = args->has("--mode") ? std::string_view(args->options.at("--mode")) : "";
  if (install_root.empty()) return kq::tools::usage_error(kSyntax, "--install-root: empty");
  ReadinessAck ack;
  if (!parse_attempt(attempt, ack.attempt)) {
    return kq::tools::usage_error(kSyntax, "--attempt: not 32 hexadecimal digits: " + attempt);
  }
  if (!mode.empty() && std::ranges::find(kModes, mode) == std::end(kModes)) {
    return kq::tools::usage_error(kSyntax, "--mode: no such mode: " + std::string(mode));
  }
  std::string drive_mode;
  const char* drive = std::getenv("VELQUOR_RELEASE_DRIVE");
  if (const char* text = env("VELQUOR_LAUNCHER_LIFETIME_SECONDS")) parse_int(text, g_lifetime);
  if (drive != nullptr) {
    drive_mode = drive_setting(drive, "launcher-mode");
    if (mode.empty() && !drive_mode.empty()) mode = drive_mode;
    if (const std::string lifetime = drive_setting(drive, "launcher-lifetime"); !lifetime.empty()) {
      parse_int(lifetime, g_lifetime);
    }
  }
  if (mode.empty()) mode = env("VELQUOR_LAUNCHER_MODE") ? env("VELQUOR_LAUNCHER_MODE") : "ready";
  if (drive != nullptr) {
    append_line(std::string(drive) + "/launchers", std::to_string(::getpid()) + " " +
                                                       std::string(attempt) + " " +
                                                       std::string(install_root) + "\n");
  }

  std::string report = "launcher " + std::to_string(::getpid()) + "\n";
  const bool starts_grandchild = mode == "grandchild" || mode == "grandchild-exit-early";
  if (starts_grandchild) {
    const pid_t grandchild = ::fork();
    if (grandchild == 0) keep_running();
    if (grandchild < 0) return kWriteExit;
    report += "grandchild " + std::to_string(grandchild) + "\n";
  }
  write_report(report);

  if (mode == "exit-early" || mode == "grandchild-exit-early") return 0;
  if (mode == "silent") keep_running();
  if (mode == "thread-only") keep_running_in_another_thread();

  long handle = -1;
  const char* handle_text = env("VELQUOR_RELEASE_READY_HANDLE");
  if (handle_text == nullptr || !parse_int(handle_text, handle) || handle < 0) return kHandleExit;
  const int fd = static_cast<int>(handle);

  const auto identity = kq::platform::current_process_identity();
  if (!identity) return kHandleExit;
  ack.pid = identity->pid;
  ack.created = identity->created;
  if (mode == "bad-attempt") ack.attempt[0] ^= 0xFF;
  if (mode == "bad-status") ack.status = 0;
  if (mode == "bad-pid") ack.pid += 1;
  if (mode == "bad-created") ack.created += 1;
  auto message = kq::release::runtime::encode_readiness_ack(ack);
  if (mode == "bad-magic") message[7] = '2';

  bool written = false;
  if (mode == "split") {
    written = write_all_at_once(fd, message.data(), 20);
    ::usleep(300 * 1000);
    written = written && write_all_at_once(fd, message.data() + 20, message.size() - 20);
  } else if (mode == "long") {
    std::array<std::uint8_t, message.size() + 1> longer{};
    std::memcpy(longer.data(), message.data(), message.size());
    written = write_all_at_once(fd, longer.data(), longer.size());
  } else if (mode == "twice") {
    written = write_all_at_once(fd, message.data(), message.size()) &&
              write_all_at_once(fd, message.data(), message.size());
  } else {
    written = write_all_at_once(fd, message.data(), message.size());
  }
  if (!written) return kWriteExit;
  if (mode == "exit-after-ack") return 0;
  if (drive != nullptr && !drive_setting(drive, "launcher-resolve").empty()) {
    resolve_activation(drive, install_root);
  }
  keep_running();
}
