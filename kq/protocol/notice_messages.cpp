/*
 * Translates notice commands, terminals, views and deeds between wire bytes and records, and
 * enforces the rules that tie their fields together. A decoder reads fields in wire order, refuses
 * some out-of-range bytes on the spot, and then runs the record's check over the whole. The larger
 * records are built from the smaller ones: a terminal holds an original, and a deed holds a view
 * and perhaps a deed original, so their checks call the inner checks too. Encoders that return a
 * Status check before they append, which leaves the output untouched when a record is refused.
 */
#include "kq/protocol/notice_messages.h"

#include <algorithm>

#include "kq/base/decode.h"

namespace kq::protocol {
namespace {

// Leads the view body on the wire; the decoder compares it and drops it, and the encoder writes it
// back.
constexpr std::uint16_t kNoticeViewCode = 5;

bool is_zero(const Identity& identity) {
  return std::all_of(identity.begin(), identity.end(), [](std::uint8_t b) { return b == 0; });
}

bool identity_valid(const NoticeIdentity& identity) {
  return identity.version == 1 && !is_zero(identity.notice);
}

// Reads without judging: version and zero bytes are left to identity_valid, so each caller refuses
// with its own phrase.
Result<NoticeIdentity> decode_identity(WireCursor& cursor) {
  NoticeIdentity identity;
  identity.version = KQ_TRY(read_wire_u16(cursor));
  identity.notice = KQ_TRY(read_wire_identity(cursor));
  return identity;
}

void encode_identity(Bytes& out, const NoticeIdentity& identity) {
  write_wire_u16(out, identity.version);
  out.insert(out.end(), identity.notice.begin(), identity.notice.end());
}

void encode_provenance(Bytes& out, const NoticeProvenance& provenance) {
  for (std::uint64_t word : provenance.words) write_wire_u64(out, word);
}

// Word 5 is left out on purpose of the test: it may be 0 in a valid provenance, while words 1 to 4
// may not.
bool first_four_set(const NoticeProvenance& provenance) {
  return std::all_of(provenance.words.begin(), provenance.words.begin() + 4,
                     [](std::uint64_t w) { return w != 0; });
}

// Refuses as soon as the byte is read, so an out-of-range value gets its own phrase even if the
// frame ends right after it. The bound is inclusive: with most 5, 5 passes and 6 is refused.
Result<std::uint8_t> read_bounded(WireCursor& cursor, std::uint8_t most, std::string_view refusal) {
  const std::uint8_t byte = KQ_TRY(read_wire_u8(cursor));
  if (byte > most) return decode_failure(refusal);
  return byte;
}

}  // namespace

Status check_notice_original(const NoticeOriginal& o) {
  const bool principal_set = std::all_of(o.principal.words.begin(), o.principal.words.end(),
                                         [](std::uint64_t w) { return w != 0; });
  // The life is optional in the record because the command head may lack it, but a notice needs
  // one, and it must not be 0.
  if (!o.life || *o.life == 0 || !principal_set || !identity_valid(o.identity))
    return decode_failure("notice original identity/life");
  return ok();
}

Result<NoticeOriginal> decode_notice_original(WireCursor& cursor) {
  NoticeOriginal o;
  o.life = KQ_TRY(decode_command_kind(cursor, kNoticeCommandKind, "notice codec"));
  o.principal = KQ_TRY(decode_command_principal(cursor));
  o.identity = KQ_TRY(decode_identity(cursor));
  KQ_TRY(check_notice_original(o));
  return o;
}

Status encode_notice_original(Bytes& out, const NoticeOriginal& o) {
  // The check's own text is replaced by one fixed phrase here, unlike in the deed encoders, which
  // pass it through.
  if (!check_notice_original(o)) return decode_failure("validated notice original");
  encode_command_kind(out, o.life, kNoticeCommandKind);
  encode_command_principal(out, o.principal);
  encode_identity(out, o.identity);
  return ok();
}

Result<NoticeProvenance> decode_notice_provenance(WireCursor& cursor) {
  NoticeProvenance provenance;
  for (std::uint64_t& word : provenance.words) word = KQ_TRY(read_wire_u64(cursor));
  return provenance;
}

Status check_notice_terminal(const NoticeTerminal& t) {
  KQ_TRY(check_notice_original(t.original));
  // Outcome 0 and reasons 0 or 1 go together: outcome 0 with reason 2 is refused, and so is
  // outcome 1 with reason 1.
  if (t.first_word == 0 || t.outcome > 9 || (t.outcome == 0) != (t.reason < 2))
    return decode_failure("notice terminal status");
  const auto& p = t.first_provenance.words;
  if (t.reason < 2) {
    if (!first_four_set(t.first_provenance)) return decode_failure("notice first provenance");
    // The first acceptance can't lie beyond the terminal that reports it. Equality passes: with
    // first_word 50, a fourth word of 50 is accepted and 51 is not.
    if (p[3] > t.first_word || p[4] > t.second_word)
      return decode_failure("notice first exceeds terminal");
    const auto& principal = t.original.principal.words;
    // Reason 0 means this very command was the first acceptance, so the provenance must repeat
    // principal words 2, 3 and 6 and the terminal's own two words. With principal 101 to 106 and
    // words 50 and 60, it must be 102, 103, 106, 50, 60. Reason 1 needs only the bounds above.
    if (t.reason == 0 && (p[0] != principal[1] || p[1] != principal[2] || p[2] != principal[5] ||
                          p[3] != t.first_word || p[4] != t.second_word))
      return decode_failure("notice accepted provenance");
  } else if (std::any_of(p.begin(), p.end(), [](std::uint64_t w) { return w != 0; })) {
    // With reason 2 or more the whole provenance must be zero, word 5 included, so a refusal tells
    // nothing about an earlier acceptance.
    return decode_failure("notice refusal discloses progress");
  }
  return ok();
}

Result<NoticeTerminal> decode_notice_terminal(WireCursor& cursor) {
  NoticeTerminal t;
  t.original = KQ_TRY(decode_notice_original(cursor));
  t.outcome = KQ_TRY(read_wire_u8(cursor));
  // Bounded here, before the remaining words are read; check_notice_terminal itself only separates
  // reasons below 2 from the rest.
  t.reason = KQ_TRY(read_bounded(cursor, 5, "notice reason"));
  t.first_word = KQ_TRY(read_wire_u64(cursor));
  t.second_word = KQ_TRY(read_wire_u64(cursor));
  t.first_provenance = KQ_TRY(decode_notice_provenance(cursor));
  KQ_TRY(check_notice_terminal(t));
  return t;
}

Status encode_notice_terminal(Bytes& out, const NoticeTerminal& t) {
  if (!check_notice_terminal(t)) return decode_failure("validated notice terminal");
  // Can't fail at this point, since the terminal check has already covered the original; a failure
  // after the first append would leave a partial record in out.
  KQ_TRY(encode_notice_original(out, t.original));
  out.push_back(t.outcome);
  out.push_back(t.reason);
  write_wire_u64(out, t.first_word);
  write_wire_u64(out, t.second_word);
  encode_provenance(out, t.first_provenance);
  return ok();
}

Status check_notice_inspection(const NoticeView& view) {
  for (std::uint64_t word : view.scope.words)
    if (word == 0) return decode_failure("notice inspection identity");
  if (view.inspection_word == 0 || !identity_valid(view.identity))
    return decode_failure("notice inspection identity");
  return ok();
}

Result<NoticeView> decode_notice_view(WireCursor& cursor) {
  // The code is compared before anything else is read, so a different view layout is never parsed
  // as this one.
  if (KQ_TRY(read_wire_u16(cursor)) != kNoticeViewCode) return decode_failure("notice view codec");
  NoticeView view;
  view.scope = KQ_TRY(read_unit_scope(cursor));
  view.inspection_word = KQ_TRY(read_wire_u64(cursor));
  view.query_purpose = KQ_TRY(read_bounded(cursor, 2, "notice query purpose"));
  view.identity = KQ_TRY(decode_identity(cursor));
  KQ_TRY(check_notice_inspection(view));
  return view;
}

// Returns nothing because it runs no check; encode_notice_deed has run check_notice_inspection
// before it calls this.
void encode_notice_view(Bytes& out, const NoticeView& view) {
  write_wire_u16(out, kNoticeViewCode);
  write_unit_scope(out, view.scope);
  write_wire_u64(out, view.inspection_word);
  out.push_back(view.query_purpose);
  encode_identity(out, view.identity);
}

Status check_notice_deed_original(const NoticeDeedOriginal& original) {
  if (!first_four_set(original.first_provenance)) return decode_failure("notice first provenance");
  if (is_zero(original.identity)) return decode_failure("notice deed original");
  return ok();
}

Result<NoticeDeedOriginal> decode_notice_deed_original(WireCursor& cursor) {
  NoticeDeedOriginal original;
  original.first_provenance = KQ_TRY(decode_notice_provenance(cursor));
  original.identity = KQ_TRY(read_wire_identity(cursor));
  KQ_TRY(check_notice_deed_original(original));
  return original;
}

Status encode_notice_deed_original(Bytes& out, const NoticeDeedOriginal& original) {
  KQ_TRY(check_notice_deed_original(original));
  encode_provenance(out, original.first_provenance);
  out.insert(out.end(), original.identity.begin(), original.identity.end());
  return ok();
}

Status check_notice_disclosure(const NoticeDeed& deed) {
  KQ_TRY(check_notice_inspection(deed.view));
  // A body exists exactly when disclosure is 0; 1 to 4 stand without one, and 4 is allowed only
  // with query purpose 2.
  if (deed.disclosure > 4 || (deed.disclosure == 0) != deed.body.has_value() ||
      (deed.disclosure == 4 && deed.view.query_purpose != 2))
    return decode_failure("notice disclosure shape");
  // Without a body the two words are not examined, so both may be 0.
  if (!deed.body) return ok();
  const NoticeDisclosure& body = *deed.body;
  // The household must be the one in the view's scope, its second word.
  if (body.household == 0 || body.household != deed.view.scope.words[1] || deed.first_word == 0)
    return decode_failure("notice disclosed household");
  const bool has_original = body.deed_original.has_value();
  // The guard entry is non-zero exactly for query purpose 2. There, 1 means no deed original,
  // while 2 and 3 require one.
  if ((body.guard_entry != 0) != (deed.view.query_purpose == 2) ||
      (body.guard_entry != 0 && (body.guard_entry == 1) == has_original))
    return decode_failure("guard disclosed entry");
  const bool automatic = body.arrival_facts && body.arrival_facts->status == 5;
  if (body.arrival_facts) {
    const ArrivalFacts& arrival = *body.arrival_facts;
    KQ_TRY(check_arrival_facts(arrival, body.household, deed.first_word, deed.second_word));
    if (arrival.provenance) {
      if (!has_original) return decode_failure("arrival without notice prerequisite");
      const NoticeDeedOriginal& original = *body.deed_original;
      const AutomaticArrivalProvenance& p = *arrival.provenance;
      // The arrival must name the same notice identity and come strictly after its acceptance in
      // word_f, while word_g may be equal. With original words 4 and 5 at 50 and 60, an arrival at
      // 51 and 60 passes; 50 or 59 is refused.
      if (p.identity_a != original.identity || p.word_f <= original.first_provenance.words[3] ||
          p.word_g < original.first_provenance.words[4])
        return decode_failure("arrival prerequisite provenance");
    }
    // Status 0 fits with or without an original, status 1 only without one, and higher statuses
    // only with one.
    if (arrival.status != 0 && (arrival.status == 1) == has_original)
      return decode_failure("arrival prerequisite status");
  }
  // Guard entries 2 and 3 split on the arrival: 3 needs status 5, and 2 excludes it, also when no
  // arrival facts are present.
  if ((body.guard_entry == 3 && !automatic) || (body.guard_entry == 2 && automatic))
    return decode_failure("guard progression branch");
  if (has_original) {
    // A decoded original has passed this already; the call matters for records built in memory.
    KQ_TRY(check_notice_deed_original(*body.deed_original));
    const auto& p = body.deed_original->first_provenance.words;
    if (p[3] > deed.first_word || p[4] > deed.second_word)
      return decode_failure("notice disclosed provenance");
  }
  return ok();
}

Result<NoticeDeed> decode_notice_deed(WireCursor& cursor) {
  NoticeDeed deed;
  deed.view = KQ_TRY(decode_notice_view(cursor));
  deed.first_word = KQ_TRY(read_wire_u64(cursor));
  deed.second_word = KQ_TRY(read_wire_u64(cursor));
  deed.disclosure = KQ_TRY(read_wire_u8(cursor));
  // Any other disclosure value ends the record here, so an out-of-range one such as 5 is refused
  // by the shape check below.
  if (deed.disclosure == 0) {
    NoticeDisclosure body;
    body.household = KQ_TRY(read_wire_u64(cursor));
    if (KQ_TRY(read_bounded(cursor, 1, "notice deed presence")) == 1)
      body.deed_original = KQ_TRY(decode_notice_deed_original(cursor));
    body.guard_entry = KQ_TRY(read_bounded(cursor, 3, "guard entry"));
    if (KQ_TRY(read_bounded(cursor, 1, "arrival facts presence")) == 1)
      body.arrival_facts = KQ_TRY(decode_arrival_facts(cursor));
    body.starting_purse_status = KQ_TRY(read_bounded(cursor, 2, "starting purse status"));
    deed.body = std::move(body);
  }
  KQ_TRY(check_notice_disclosure(deed));
  return deed;
}

Status encode_notice_deed(Bytes& out, const NoticeDeed& deed) {
  KQ_TRY(check_notice_disclosure(deed));
  encode_notice_view(out, deed.view);
  write_wire_u64(out, deed.first_word);
  write_wire_u64(out, deed.second_word);
  out.push_back(deed.disclosure);
  if (!deed.body) return ok();
  const NoticeDisclosure& body = *deed.body;
  write_wire_u64(out, body.household);
  out.push_back(body.deed_original ? 1 : 0);
  if (body.deed_original) KQ_TRY(encode_notice_deed_original(out, *body.deed_original));
  out.push_back(body.guard_entry);
  out.push_back(body.arrival_facts ? 1 : 0);
  if (body.arrival_facts) {
    // No presence byte precedes the provenance, because the status already tells the reader
    // whether it follows.
    out.push_back(body.arrival_facts->status);
    if (body.arrival_facts->provenance)
      KQ_TRY(encode_automatic_arrival_provenance(out, *body.arrival_facts->provenance));
  }
  out.push_back(body.starting_purse_status);
  return ok();
}

}  // namespace kq::protocol
