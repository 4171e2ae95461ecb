// The two version-8 messages that carry commands: a command behind the unit scope it acts in
// (tag 23), and a command terminal followed by an identity (tag 24).
#pragma once

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/command_codecs.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

struct CommandOriginalMessage {
  UnitScope scope;
  CommandOriginal command;
  friend bool operator==(const CommandOriginalMessage&, const CommandOriginalMessage&) = default;
};

struct CommandTerminalMessage {
  CommandTerminal terminal;
  Identity identity{};
  friend bool operator==(const CommandTerminalMessage&, const CommandTerminalMessage&) = default;
};

// After the command's own rules: principal words 0, 1 and 2 equal scope words 0, 4 and 2, and
// scope words 1, 3, 5 and 7 are non-zero, else "command unit scope".
Result<CommandOriginalMessage> decode_command_message(WireCursor& cursor);
Status encode_command_message(Bytes& out, const CommandOriginalMessage& message);

Result<CommandTerminalMessage> decode_command_terminal_message(WireCursor& cursor);
Status encode_command_terminal_message(Bytes& out, const CommandTerminalMessage& message);

}  // namespace kq::protocol
