// Reading any decoded command alike: the life and principal it names, and the status byte and
// value word of its terminal. Pure reads; they add no rule of their own, and in particular no
// bound on the status shared across kinds (several families have outcomes above 9).
#pragma once

#include <cstdint>
#include <optional>

#include "kq/protocol/command_codecs.h"
#include "kq/protocol/command_head.h"

namespace kq::protocol {

struct CommandHead {
  std::optional<std::uint64_t> life;
  CommandPrincipal principal;
  friend bool operator==(const CommandHead&, const CommandHead&) = default;
};

// The operations name their words 1 to 6 as the principal; the recovery life command names its
// acting life and the principal of its recovery operands.
CommandHead extract_command_principal(const CommandOriginal& command);

std::uint8_t get_terminal_status(const CommandTerminal& terminal);
std::uint64_t get_terminal_value(const CommandTerminal& terminal);

}  // namespace kq::protocol
