// Page commands (kind 17) and target page commands (kind 18) with their terminals, the page
// text that they and the book and document views carry, the document target, and the page
// write message (tag 66).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/command_head.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

inline constexpr std::uint16_t kPageCommandKind = 17;
inline constexpr std::uint16_t kTargetPageCommandKind = 18;
inline constexpr std::size_t kPageTextBound = 800;

// The operands shared by both commands.
struct PageOperands {
  std::uint8_t operation = 0;  // 0 writes a text, 1 carries none
  std::uint32_t page = 0;
  std::uint32_t stamp = 0;
  Identity identity{};
  std::uint16_t text_bytes = 0;
  friend bool operator==(const PageOperands&, const PageOperands&) = default;
};

// The outcome fields shared by both terminals.
struct PageOutcome {
  std::uint8_t outcome = 0;
  std::uint8_t reason = 0;
  std::uint64_t first_word = 0;
  std::uint64_t second_word = 0;
  std::uint32_t result_page = 0;
  std::uint32_t result_stamp = 0;
  friend bool operator==(const PageOutcome&, const PageOutcome&) = default;
};

struct PageOriginal {
  std::optional<std::uint64_t> life;
  CommandPrincipal principal;
  PageOperands operands;
  friend bool operator==(const PageOriginal&, const PageOriginal&) = default;
};

struct PageTerminal {
  PageOriginal original;
  PageOutcome outcome;
  friend bool operator==(const PageTerminal&, const PageTerminal&) = default;
};

// Kind 0 (value 0), 1 (a non-zero value) or 2 (value 0).
struct DocumentTarget {
  std::uint8_t kind = 0;
  std::uint64_t value = 0;  // held for kind 1 only; written as 0 otherwise
  friend bool operator==(const DocumentTarget&, const DocumentTarget&) = default;
};

struct TargetPageOriginal {
  std::optional<std::uint64_t> life;
  CommandPrincipal principal;
  DocumentTarget target;
  std::uint64_t target_word = 0;
  PageOperands operands;
  friend bool operator==(const TargetPageOriginal&, const TargetPageOriginal&) = default;
};

struct TargetPageTerminal {
  TargetPageOriginal original;
  PageOutcome outcome;
  friend bool operator==(const TargetPageTerminal&, const TargetPageTerminal&) = default;
};

// The body of tag 66.
struct PageWrite {
  UnitScope scope;
  PageOriginal original;
  std::string text;
  friend bool operator==(const PageWrite&, const PageWrite&) = default;
};

// A u16 length 1 to 800 ("page text bound"), then UTF-8 that classify_page_text accepts
// ("page text").
Result<std::string> read_page_text(WireCursor& cursor);
// Appends the length and the bytes; a text over 800 bytes is refused with "page text bound".
Status write_page_text(Bytes& out, const std::string& text);

Result<DocumentTarget> decode_document_target(WireCursor& cursor);  // "document target"
void encode_document_target(Bytes& out, const DocumentTarget& target);

Result<PageOriginal> decode_page_original(WireCursor& cursor);
void encode_page_original(Bytes& out, const PageOriginal& original);
Status check_page_operands(const PageOperands& operands);  // "page operands"
Result<PageTerminal> decode_page_terminal(WireCursor& cursor);
void encode_page_terminal(Bytes& out, const PageTerminal& terminal);
Status check_page_terminal(const PageTerminal& terminal);  // "page terminal"

Result<TargetPageOriginal> decode_target_page_original(WireCursor& cursor);
void encode_target_page_original(Bytes& out, const TargetPageOriginal& original);
Status check_target_page_operands(const TargetPageOriginal& original);
Result<TargetPageTerminal> decode_target_page_terminal(WireCursor& cursor);
void encode_target_page_terminal(Bytes& out, const TargetPageTerminal& terminal);
Status check_target_page_terminal(const TargetPageTerminal& terminal);

// Principal words 0, 1, 2 equal scope words 0, 4, 2 and scope words 1, 3, 5, 7 are non-zero:
// the rule that ties a command's principal to the scope it travels in.
bool principal_fits_scope(const CommandPrincipal& principal, const UnitScope& scope);

Result<PageWrite> decode_page_write(WireCursor& cursor);  // "page write scope"
Status encode_page_write(Bytes& out, const PageWrite& write);

}  // namespace kq::protocol
