// The book facts message (tag 67), which names a book and optionally one page of it, and the
// book facts status (tag 68), which answers with a status and, when disclosed, the book's
// pages and the asked page's text. The book view rules serve the document pages too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/list_elements.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

inline constexpr std::size_t kViewPageBound = 48;

struct BookFacts {
  UnitScope scope;
  std::uint64_t book = 0;
  std::uint32_t page = 0;  // 0: no particular page
  friend bool operator==(const BookFacts&, const BookFacts&) = default;
};

struct BookFactsStatus {
  BookFacts facts;
  std::uint64_t status_word = 0;
  std::uint8_t status = 0;  // 0 to 4; 0 discloses
  std::optional<std::vector<PageOwnership>> pages;  // present exactly with status 0
  std::optional<std::string> page_text;             // with pages and a requested page
  friend bool operator==(const BookFactsStatus&, const BookFactsStatus&) = default;
};

Result<BookFacts> decode_book_facts(WireCursor& cursor);
void encode_book_facts(Bytes& out, const BookFacts& facts);
Status check_book_inspection_scope(const BookFacts& facts);  // "book inspection scope"

Result<BookFactsStatus> decode_book_facts_status(WireCursor& cursor);
// "book inspection scope", "book disclosure shape", "book view".
Status encode_book_facts_status(Bytes& out, const BookFactsStatus& status);
Status check_book_view(const std::vector<PageOwnership>& pages,
                       const std::optional<std::string>& text, std::uint32_t page);  // "book view"

}  // namespace kq::protocol
