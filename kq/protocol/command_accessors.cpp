/*
 * Gives one view of the many command and terminal records by visiting the variant and picking the
 * fields by type. Both terminal getters go through status_value, so the choice of fields for a
 * terminal family stands in one place.
 */
#include "kq/protocol/command_accessors.h"

#include <algorithm>
#include <type_traits>

namespace kq::protocol {
namespace {

// A fold over ||, so an empty list of types gives false.
template <class T, class... U>
constexpr bool is_one_of = (std::is_same_v<T, U> || ...);

struct StatusValue {
  std::uint8_t status;
  std::uint64_t value;
};

// Families keep the pair under different names and depths, so they are grouped by where it lies; a
// page terminal, for example, gives outcome.outcome and outcome.first_word.
StatusValue status_value(const CommandTerminal& terminal) {
  return std::visit(
      [](const auto& t) -> StatusValue {
        using T = std::decay_t<decltype(t)>;
        if constexpr (is_one_of<T, OperationTerminal<1>, OperationTerminal<6>>) {
          return {t.fields.status, t.fields.value};
        } else if constexpr (is_one_of<T, OrderTerminal, ControlTerminal>) {
          return {t.tail.status, t.tail.value};
        } else if constexpr (is_one_of<T, ActivityTerminal, CombatTerminal, DepotTerminal>) {
          return {t.status, t.value};
        } else if constexpr (std::is_same_v<T, RecoveryResult>) {
          return {t.outcome.status, t.outcome.value};
        } else if constexpr (is_one_of<T, CollectionTerminal, LinkedCombatTerminal>) {
          return {t.outcome, t.value};
        } else if constexpr (is_one_of<T, PageTerminal, TargetPageTerminal>) {
          return {t.outcome.outcome, t.outcome.first_word};
        } else {
          // Stops the build when a new terminal kind is added without a branch above, even if its
          // field names happen to fit.
          static_assert(is_one_of<T, NoticeTerminal, LoadoutTerminal, TableTerminal, LetterTerminal>);
          return {t.outcome, t.first_word};
        }
      },
      terminal);
}

}  // namespace

CommandHead extract_command_principal(const CommandOriginal& command) {
  return std::visit(
      [](const auto& c) -> CommandHead {
        using T = std::decay_t<decltype(c)>;
        if constexpr (is_one_of<T, OperationCommand<1>, OperationCommand<6>>) {
          CommandHead head{c.operation.life, {}};
          // Copies as many leading words as the principal holds; operation.words must be at least
          // that long.
          std::copy_n(c.operation.words.begin(), head.principal.words.size(), head.principal.words.begin());
          return head;
        } else if constexpr (std::is_same_v<T, ControlOperands>) {
          // Control operands have no life field, so the life is empty, not 0.
          return {std::nullopt, c.principal};
        } else if constexpr (std::is_same_v<T, RecoveryLifeOriginal>) {
          // The principal lies one level down, in the recovery operands, while the life comes from
          // the outer record.
          return {c.acting_life, c.original.principal};
        } else {
          return {c.life, c.principal};
        }
      },
      command);
}

std::uint8_t get_terminal_status(const CommandTerminal& terminal) {
  return status_value(terminal).status;
}

std::uint64_t get_terminal_value(const CommandTerminal& terminal) {
  return status_value(terminal).value;
}

}  // namespace kq::protocol
