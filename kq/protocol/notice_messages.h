// The notice family: the notice command (kind 14) and its terminal, the notice view (tag 62)
// that names a notice and an inspection, and the notice deed (tag 63) that discloses the
// notice's first acceptance, the guard entry, the arrival facts and the starting purse.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/arrival_facts.h"
#include "kq/protocol/command_head.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

inline constexpr std::uint16_t kNoticeCommandKind = 14;

struct NoticeIdentity {
  std::uint16_t version = 1;
  Identity notice{};  // not all zero
  friend bool operator==(const NoticeIdentity&, const NoticeIdentity&) = default;
};

// Provenance words 1 to 5 in wire order.
struct NoticeProvenance {
  std::array<std::uint64_t, 5> words{};
  friend bool operator==(const NoticeProvenance&, const NoticeProvenance&) = default;
};

struct NoticeOriginal {
  std::optional<std::uint64_t> life;  // required
  CommandPrincipal principal;
  NoticeIdentity identity;
  friend bool operator==(const NoticeOriginal&, const NoticeOriginal&) = default;
};

struct NoticeTerminal {
  NoticeOriginal original;
  std::uint8_t outcome = 0;  // 0 to 9
  std::uint8_t reason = 0;   // 0 to 5
  std::uint64_t first_word = 0;
  std::uint64_t second_word = 0;
  NoticeProvenance first_provenance;
  friend bool operator==(const NoticeTerminal&, const NoticeTerminal&) = default;
};

Result<NoticeOriginal> decode_notice_original(WireCursor& cursor);  // "notice codec"
Status check_notice_original(const NoticeOriginal& original);  // "notice original identity/life"
// Refuses a record that fails its check with "validated notice original".
Status encode_notice_original(Bytes& out, const NoticeOriginal& original);

Result<NoticeProvenance> decode_notice_provenance(WireCursor& cursor);
Result<NoticeTerminal> decode_notice_terminal(WireCursor& cursor);  // "notice reason"
Status check_notice_terminal(const NoticeTerminal& terminal);
// Refuses a record that fails its check with "validated notice terminal".
Status encode_notice_terminal(Bytes& out, const NoticeTerminal& terminal);

// The body of tag 62 (behind a view code 5 that is not stored).
struct NoticeView {
  UnitScope scope;
  std::uint64_t inspection_word = 0;
  std::uint8_t query_purpose = 0;  // 0 to 2
  NoticeIdentity identity;
  friend bool operator==(const NoticeView&, const NoticeView&) = default;
};

struct NoticeDeedOriginal {
  NoticeProvenance first_provenance;
  Identity identity{};
  friend bool operator==(const NoticeDeedOriginal&, const NoticeDeedOriginal&) = default;
};

struct NoticeDisclosure {
  std::uint64_t household = 0;
  std::optional<NoticeDeedOriginal> deed_original;
  std::uint8_t guard_entry = 0;  // 0 to 3
  std::optional<ArrivalFacts> arrival_facts;
  std::uint8_t starting_purse_status = 0;  // 0 to 2
  friend bool operator==(const NoticeDisclosure&, const NoticeDisclosure&) = default;
};

// The body of tag 63.
struct NoticeDeed {
  NoticeView view;
  std::uint64_t first_word = 0;
  std::uint64_t second_word = 0;
  std::uint8_t disclosure = 0;
  std::optional<NoticeDisclosure> body;  // exactly with disclosure 0
  friend bool operator==(const NoticeDeed&, const NoticeDeed&) = default;
};

Result<NoticeView> decode_notice_view(WireCursor& cursor);
void encode_notice_view(Bytes& out, const NoticeView& view);
Status check_notice_inspection(const NoticeView& view);  // "notice inspection identity"

Result<NoticeDeedOriginal> decode_notice_deed_original(WireCursor& cursor);
Status check_notice_deed_original(const NoticeDeedOriginal& original);
Status encode_notice_deed_original(Bytes& out, const NoticeDeedOriginal& original);

Result<NoticeDeed> decode_notice_deed(WireCursor& cursor);
Status check_notice_disclosure(const NoticeDeed& deed);
// Checks before anything is appended.
Status encode_notice_deed(Bytes& out, const NoticeDeed& deed);

}  // namespace kq::protocol
