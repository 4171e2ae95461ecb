/*
 * Runs the recovery prompt over plain file descriptors, keeping no state between calls. The
 * terminal check comes first, then the text is written once, and the loop writes the choices,
 * reads a line and matches it. An unrecognised line, even an empty one, only brings the choices
 * back.
 */
#include "kq/release/flow/startup_recovery.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "kq/release/flow/bootstrap_entry.h"

namespace kq::release::flow {
namespace {

// An answer line is short; anything longer is not an answer.
constexpr std::size_t kAnswerBound = 64;

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    // A zero return counts as failure too, since retrying it could loop forever.
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// One line without its line feed; nothing at the end of the input or past the bound.
std::optional<std::string> read_line(int fd) {
  std::string line;
  for (;;) {
    char c = 0;
    // Reading single bytes leaves whatever follows the line feed in the descriptor for the next
    // call.
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    if (c == '\n') return line;
    // 64 characters and then a line feed still pass; a 65th character ends the prompt.
    if (line.size() == kAnswerBound) return std::nullopt;
    line += c;
  }
}

// Trims only outer spaces and trailing carriage returns, so " Try Again \r" becomes "try again"
// and matches, while two inner spaces would not.
std::optional<int> choice_of(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  std::string answer(line);
  for (char& c : answer) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (answer == "t" || answer == "try again") return kRecoveryTryAgain;
  if (answer == "c" || answer == "continue") return kRecoveryContinue;
  if (answer == "x" || answer == "cancel") return kRecoveryCancel;
  return std::nullopt;
}

}  // namespace

int ask_startup_recovery(int in_fd, int out_fd) {
  std::string shown;
  shown += kRecoveryCaption;
  shown += "\n\n";
  shown += kRecoveryText;
  shown += "\n\n";
  if (!write_all(out_fd, shown)) return kRecoveryCancel;
  for (;;) {
    if (!write_all(out_fd, kRecoveryChoices)) return kRecoveryCancel;
    const std::optional<std::string> line = read_line(in_fd);
    if (!line) return kRecoveryCancel;
    if (const std::optional<int> choice = choice_of(*line)) return *choice;
  }
}

int show_startup_recovery() {
  if (::isatty(STDIN_FILENO) != 1 || ::isatty(STDERR_FILENO) != 1) return kRecoveryNotShown;
  return ask_startup_recovery(STDIN_FILENO, STDERR_FILENO);
}

}  // namespace kq::release::flow
