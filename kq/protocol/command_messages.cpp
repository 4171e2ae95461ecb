#include "kq/protocol/command_messages.h"

#include "kq/base/decode.h"
#include "kq/protocol/command_accessors.h"

namespace kq::protocol {
namespace {

bool principal_in_scope(const CommandPrincipal& p, const UnitScope& scope) {
  const auto& s = scope.words;
  return p.words[0] == s[0] && p.words[1] == s[4] && p.words[2] == s[2] && s[1] != 0 &&
         s[3] != 0 && s[5] != 0 && s[7] != 0;
}

}  // namespace

Result<CommandOriginalMessage> decode_command_message(WireCursor& cursor) {
  CommandOriginalMessage m;
  m.scope = KQ_TRY(read_unit_scope(cursor));
  m.command = KQ_TRY(decode_command_original(cursor));
  if (!principal_in_scope(extract_command_principal(m.command).principal, m.scope))
    return decode_failure("command unit scope");
  return m;
}

Status encode_command_message(Bytes& out, const CommandOriginalMessage& m) {
  write_unit_scope(out, m.scope);
  return encode_command_original(out, m.command);
}

Result<CommandTerminalMessage> decode_command_terminal_message(WireCursor& cursor) {
  CommandTerminalMessage m;
  m.terminal = KQ_TRY(decode_command_terminal(cursor));
  m.identity = KQ_TRY(read_wire_identity(cursor));
  return m;
}

Status encode_command_terminal_message(Bytes& out, const CommandTerminalMessage& m) {
  KQ_TRY(encode_command_terminal(out, m.terminal));
  out.insert(out.end(), m.identity.begin(), m.identity.end());
  return ok();
}

}  // namespace kq::protocol
