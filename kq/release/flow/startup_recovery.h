// The startup recovery prompt, shown on the terminal when a run fails: Try Again, Continue or
// Cancel, answered as the buttons of a message box are numbered.
#pragma once

#include <string_view>

namespace kq::release::flow {

inline constexpr std::string_view kRecoveryCaption = "Velquor startup recovery";
inline constexpr std::string_view kRecoveryText =
    "Velquor could not finish startup.\n\nTry Again retries the selected release.\nContinue "
    "uses the verified previous release, when available.\nCancel closes Velquor.\n\nA live or "
    "unknown prior process must finish before recovery.";
inline constexpr std::string_view kRecoveryChoices = "[T] Try Again  [C] Continue  [X] Cancel: ";

// Writes the caption, the text and the choices to `out_fd` and reads answers from `in_fd`, one
// line each, until one names a choice (its letter or its words, in any case): Try Again (10),
// Continue (11) or Cancel (2). The end of the input, a failing read or write, or an overlong
// line answer Cancel.
int ask_startup_recovery(int in_fd, int out_fd);

// The prompt on this process's own terminal: asked on standard input and standard error when
// both are terminals; otherwise it cannot be shown (0).
int show_startup_recovery();

}  // namespace kq::release::flow
