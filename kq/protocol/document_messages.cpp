/*
 * Reads and writes the three document messages and holds the rules that tie their fields together.
 * Document facts are checked on their own, then a status is checked against the facts it answers,
 * and a view against the target kind in those facts. The status encoder runs these checks before
 * it writes, and the status decoder calls that encoder on its result, so both directions accept
 * the same shapes. A document write has its cross-field rule in its decoder alone.
 */
#include "kq/protocol/document_messages.h"

#include "kq/base/decode.h"
#include "kq/protocol/book_messages.h"

namespace kq::protocol {
namespace {

// Applies to target kind 1 only; other page views have the wider limit of 48.
constexpr std::size_t kTargetedPageBound = 8;
constexpr std::size_t kGroundBound = 1;

}  // namespace

Status check_document_inspection(const DocumentFacts& facts) {
  for (std::uint64_t word : facts.scope.words)
    if (word == 0) return decode_failure("document inspection scope");
  if (facts.document == 0) return decode_failure("document inspection scope");
  // Starts false and the switch has no default, so a target kind above 2 is refused.
  bool valid = false;
  switch (facts.target.kind) {
    case 0:
      // Any page number is fine here, zero included, but a target word is not.
      valid = facts.target_word == 0;
      break;
    case 1:
      valid = facts.target.value != 0 && facts.target_word != 0;
      break;
    case 2:
      valid = facts.target_word == 0 && facts.page == 0;
      break;
  }
  if (!valid) return decode_failure("document inspection target");
  return ok();
}

Result<DocumentFacts> decode_document_facts(WireCursor& cursor) {
  if (KQ_TRY(read_wire_u16(cursor)) != 1) return decode_failure("document facts codec");
  DocumentFacts facts;
  facts.scope = KQ_TRY(read_unit_scope(cursor));
  facts.document = KQ_TRY(read_wire_u64(cursor));
  facts.target = KQ_TRY(decode_document_target(cursor));
  facts.target_word = KQ_TRY(read_wire_u64(cursor));
  facts.page = KQ_TRY(read_wire_u32(cursor));
  // Runs once all fields are in, because the rules compare the target with the word and page that
  // follow it.
  KQ_TRY(check_document_inspection(facts));
  return facts;
}

// Writes the fields as given. A direct caller runs check_document_inspection first;
// encode_document_facts_status does so itself.
void encode_document_facts(Bytes& out, const DocumentFacts& facts) {
  write_wire_u16(out, 1);
  write_unit_scope(out, facts.scope);
  write_wire_u64(out, facts.document);
  encode_document_target(out, facts.target);
  write_wire_u64(out, facts.target_word);
  write_wire_u32(out, facts.page);
}

Status check_document_view(const DocumentView& view, const DocumentFacts& facts) {
  const auto refuse = [] { return decode_failure("document view"); };
  if (const auto* ground = std::get_if<DocumentGroundView>(&view)) {
    // An empty ground list passes; a second ground does not.
    if (facts.target.kind != 2 || ground->grounds.size() > kGroundBound) return refuse();
    // The first three words must be nonzero, and ground7 stays below 360000: 359999 passes, 360000
    // is refused.
    for (const DocumentGround& g : ground->grounds)
      if (g.ground1 == 0 || g.ground2 == 0 || g.ground3 == 0 || g.ground7 >= 360000)
        return refuse();
    return ok();
  }
  const auto& pages = std::get<DocumentPagesView>(view);
  if (facts.target.kind == 2) return refuse();
  if (facts.target.kind == 1 && pages.pages.size() > kTargetedPageBound) return refuse();
  // A failure here is reported as "document view", like the other refusals of this function.
  if (!check_book_view(pages.pages, pages.page_text, facts.page)) return refuse();
  return ok();
}

Status encode_document_facts_status(Bytes& out, const DocumentFactsStatus& status) {
  const DocumentFacts& facts = status.facts;
  KQ_TRY(check_document_inspection(facts));
  // A view goes with status 0 and with no other, and status 0 also needs a nonzero status word.
  // Status 3 is for untargeted facts, status 4 needs a page, and target kind 2 allows only 0 to 2.
  // So kind 1 with status 3 is refused, and so is status 4 with page 0.
  if (status.status > 4 || (status.status == 0) != status.view.has_value() ||
      (status.status == 0 && status.status_word == 0) ||
      (status.status == 3 && facts.target.kind != 0) ||
      (status.status == 4 && facts.page == 0) || (facts.target.kind == 2 && status.status > 2))
    return decode_failure("document disclosure shape");
  if (status.view) KQ_TRY(check_document_view(*status.view, facts));
  // The shape and view checks come before this first write, so their refusals leave out untouched.
  // Only write_page_text below can still fail after bytes have been added.
  encode_document_facts(out, facts);
  write_wire_u64(out, status.status_word);
  out.push_back(status.status);
  if (!status.view) return ok();
  if (const auto* ground = std::get_if<DocumentGroundView>(&*status.view)) {
    out.push_back(1);
    out.push_back(static_cast<std::uint8_t>(ground->grounds.size()));  // at most 1
    for (const DocumentGround& g : ground->grounds) encode_document_ground(out, g);
    return ok();
  }
  const auto& pages = std::get<DocumentPagesView>(*status.view);
  out.push_back(0);
  out.push_back(static_cast<std::uint8_t>(pages.pages.size()));  // at most 48 by the view
  for (const PageOwnership& p : pages.pages) encode_page_ownership(out, p);
  // No byte on the wire says whether text follows; the decoder expects it exactly when facts.page
  // is nonzero.
  if (pages.page_text) KQ_TRY(write_page_text(out, *pages.page_text));
  return ok();
}

Result<DocumentFactsStatus> decode_document_facts_status(WireCursor& cursor) {
  DocumentFactsStatus status;
  status.facts = KQ_TRY(decode_document_facts(cursor));
  status.status_word = KQ_TRY(read_wire_u64(cursor));
  status.status = KQ_TRY(read_wire_u8(cursor));
  if (status.status >= 5) return decode_failure("document facts status");
  if (status.status == 0) {
    // Both bytes are read before either is judged, so a frame that ends after the view kind is
    // truncated, whatever the kind.
    const std::uint8_t view_kind = KQ_TRY(read_wire_u8(cursor));
    const std::uint8_t count = KQ_TRY(read_wire_u8(cursor));
    if (view_kind == 0) {
      // The count is bounded before the list is read, so 49 is refused without looking at any
      // element.
      if (count > kViewPageBound) return decode_failure("document page count");
      DocumentPagesView pages;
      pages.pages = KQ_TRY(collect_list(cursor, count, decode_document_page_ownership));
      if (status.facts.page != 0) pages.page_text = KQ_TRY(read_page_text(cursor));
      status.view = std::move(pages);
    } else if (view_kind == 1) {
      if (count > kGroundBound) return decode_failure("document ground count");
      DocumentGroundView ground;
      ground.grounds = KQ_TRY(collect_list(cursor, count, decode_document_ground));
      status.view = std::move(ground);
    } else {
      return decode_failure("document view kind");
    }
  }
  // Encoding into a throwaway buffer applies the disclosure and view rules to what was just read.
  // Status 4 with page 0, for example, gets this far and is refused here with "document disclosure
  // shape".
  Bytes scratch;
  KQ_TRY(encode_document_facts_status(scratch, status));
  return status;
}

Result<DocumentWrite> decode_document_write(WireCursor& cursor) {
  DocumentWrite write;
  write.scope = KQ_TRY(read_unit_scope(cursor));
  write.original = KQ_TRY(decode_target_page_original(cursor));
  write.text = KQ_TRY(read_page_text(cursor));
  const PageOperands& o = write.original.operands;
  // The size in the operands must equal the real text size: 7 with a text of 8 bytes is refused.
  // The operation must be 0 and the principal must fit the scope sent beside it.
  if (o.operation != 0 || o.text_bytes != write.text.size() ||
      !principal_fits_scope(write.original.principal, write.scope))
    return decode_failure("document write scope");
  return write;
}

// The caller supplies operands that match the text and scope, since only write_page_text can
// refuse here, after the first two parts are in out.
Status encode_document_write(Bytes& out, const DocumentWrite& write) {
  write_unit_scope(out, write.scope);
  encode_target_page_original(out, write.original);
  return write_page_text(out, write.text);
}

}  // namespace kq::protocol
