/*
 * Reads, writes and checks the book facts request and the status that answers it. The status
 * repeats the request's facts, so its decoder and encoder build on those of the facts. The rules
 * for a whole status are kept in its encoder, and the decoder applies them by encoding what it has
 * read into a scratch buffer. KQ_TRY leaves the function at the first failure, so the order of the
 * steps decides which phrase a bad frame gets.
 */
#include "kq/protocol/book_messages.h"

#include "kq/base/decode.h"
#include "kq/protocol/units.h"
#include "kq/protocol/page_messages.h"

namespace kq::protocol {
Status check_book_inspection_scope(const BookFacts& facts) {
  for (std::uint64_t word : facts.scope.words)
    if (word == 0) return decode_failure("book inspection scope");
  if (facts.book == 0) return decode_failure("book inspection scope");
  return ok();
}

Result<BookFacts> decode_book_facts(WireCursor& cursor) {
  if (KQ_TRY(read_wire_u16(cursor)) != 1) return decode_failure("book facts codec");
  BookFacts facts;
  facts.scope = KQ_TRY(read_unit_scope(cursor));
  facts.book = KQ_TRY(read_wire_u64(cursor));
  facts.page = KQ_TRY(read_wire_u32(cursor));
  KQ_TRY(check_book_inspection_scope(facts));
  return facts;
}

// Writes no tag and checks nothing; the status encoder checks the scope before it calls this.
void encode_book_facts(Bytes& out, const BookFacts& facts) {
  write_wire_u16(out, 1);
  write_unit_scope(out, facts.scope);
  write_wire_u64(out, facts.book);
  write_wire_u32(out, facts.page);
}

Status check_book_view(const std::vector<PageOwnership>& pages,
                       const std::optional<std::string>& text, std::uint32_t page) {
  const auto refuse = [] { return decode_failure("book view"); };
  if (pages.size() > kViewPageBound) return refuse();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const PageOwnership& p = pages[i];
    // Page numbers must strictly rise, which also rules out duplicates: 2, 2 is refused just like
    // 3, 2.
    if (i > 0 && p.page <= pages[i - 1].page) return refuse();
    if (p.page == 0 || !is_player_unit(p.owner_unit) || p.stamp == 0 || p.text_bytes == 0 ||
        p.text_bytes > kPageTextBound)
      return refuse();
  }
  if (!text) {
    if (page != 0) return refuse();
    return ok();
  }
  // A text belongs to exactly one listed page, the asked one, and must have the length stated
  // there. As text_bytes is 1 to kPageTextBound by now, an empty or overlong text can't match.
  if (page == 0 || pages.size() != 1 || pages[0].page != page ||
      pages[0].text_bytes != text->size())
    return refuse();
  return ok();
}

Status encode_book_facts_status(Bytes& out, const BookFactsStatus& status) {
  KQ_TRY(check_book_inspection_scope(status.facts));
  // Pages are present exactly with status 0, even if the list is empty. Status 0 also needs a
  // non-zero status word, and status 4 needs an asked page.
  if (status.status > 4 || (status.status == 0) != status.pages.has_value() ||
      (status.status == 0 && status.status_word == 0) ||
      (status.status == 4 && status.facts.page == 0))
    return decode_failure("book disclosure shape");
  encode_book_facts(out, status.facts);
  write_wire_u64(out, status.status_word);
  out.push_back(status.status);
  if (!status.pages) return ok();
  // The view is judged after the facts, status word and status byte were appended, so on failure
  // out already holds them.
  KQ_TRY(check_book_view(*status.pages, status.page_text, status.facts.page));
  out.push_back(static_cast<std::uint8_t>(status.pages->size()));  // at most 48 by the view
  for (const PageOwnership& p : *status.pages) encode_page_ownership(out, p);
  if (status.page_text) KQ_TRY(write_page_text(out, *status.page_text));
  return ok();
}

Result<BookFactsStatus> decode_book_facts_status(WireCursor& cursor) {
  BookFactsStatus status;
  status.facts = KQ_TRY(decode_book_facts(cursor));
  status.status_word = KQ_TRY(read_wire_u64(cursor));
  status.status = KQ_TRY(read_wire_u8(cursor));
  if (status.status >= 5) return decode_failure("book facts status");
  if (status.status == 0) {
    const std::uint8_t count = KQ_TRY(read_wire_u8(cursor));
    if (count > kViewPageBound) return decode_failure("book page count");
    status.pages = KQ_TRY(collect_list(cursor, count, decode_book_page_ownership));
    // The frame has no presence byte for the text; the asked page number alone tells whether one
    // follows.
    if (status.facts.page != 0) status.page_text = KQ_TRY(read_page_text(cursor));
  }
  // The scratch bytes are dropped; only the encoder's verdict counts. Status 4 with page 0, for
  // instance, reads without error and is refused here.
  Bytes scratch;
  KQ_TRY(encode_book_facts_status(scratch, status));
  return status;
}

}  // namespace kq::protocol
