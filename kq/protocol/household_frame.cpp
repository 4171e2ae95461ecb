/*
 * Translates between the tag and body of a version-8 frame and the RealmMessage union. Decoding
 * reads the tag and switches to one body decoder, whose result is wrapped into the union. Encoding
 * visits the union, lets overload resolution pick an encode_body, and gets back the tag together
 * with the body's status, so that a refusal can still name its tag. The tag table takes no part in
 * either path: it feeds the compile-time check that each version-8 variant has a tag. A new
 * message therefore needs a table row, an encode_body overload and a case in the decoder.
 */
#include "kq/protocol/household_frame.h"

#include <array>
#include <type_traits>
#include <utility>

#include "kq/base/decode.h"
#include "kq/protocol/frame.h"

namespace kq::protocol {
namespace {

// One tag of wire version 8 and the variant it decodes into. Several tags share a variant
// (access, compatibility, capability, the held range message) and tag 20 has five variants,
// chosen by its selector.
struct TagEntry {
  std::uint8_t tag;
  int variant;
};

// Row order matters where a variant has several tags, because lookup stops at the first match:
// variant 45 finds tag 26, not 64. Tag 40 has no row.
constexpr TagEntry kTags[] = {
    {20, 39},
    {20, 34},
    {20, 27},
    {20, 22},
    {20, 21},
    {21, 40},
    {22, 41},
    {23, 42},
    {24, 43},
    {25, 44},
    {26, 45},
    {27, 46},
    {28, 47},
    {29, 48},
    {30, 49},
    {31, 50},
    {32, 38},
    {33, 33},
    {34, 35},
    {35, 36},
    {36, 37},
    {37, 28},
    {38, 29},
    {39, 30},
    {41, 24},
    {42, 26},
    {43, 16},
    {44, 16},
    {45, 16},
    {46, 16},
    {47, 16},
    {50, 16},
    {55, 16},
    {48, 17},
    {49, 17},
    {51, 18},
    {52, 18},
    {53, 19},
    {54, 23},
    {56, 32},
    {57, 12},
    {58, 13},
    {59, 31},
    {60, 14},
    {61, 15},
    {62, 10},
    {63, 11},
    {64, 45},
    {65, 20},
    {66, 4},
    {67, 5},
    {68, 6},
    {69, 2},
    {70, 3},
    {71, 7},
    {72, 8},
    {73, 9},
    {74, 25},
};

// The first tag of a variant.
constexpr const TagEntry* entry_for_variant(int variant) {
  for (const TagEntry& entry : kTags)
    if (entry.variant == variant) return &entry;
  // A null result is what makes the static_assert below fail for a variant that was left out of
  // the table.
  return nullptr;
}

// Every version-8 variant has a tag.
template <std::size_t... I>
constexpr bool variants_consistent(std::index_sequence<I...>) {
  // The fold joins one lookup per index with &&, so a single variant without a row makes the whole
  // result false.
  return ((entry_for_variant(static_cast<int>(I) + kFirstVariant) != nullptr) && ...);
}
// Indices run from 0 up to, but not including, kFirstLegacyVariant - kFirstVariant, which leaves
// the legacy alternatives out of the check.
static_assert(variants_consistent(std::make_index_sequence<kFirstLegacyVariant - kFirstVariant>{}));

// The numbers in kTags depend on the order of alternatives in RealmMessage. These two assertions
// pin variants 17 and 68, so inserting or removing an alternative ahead of either one stops the
// build instead of silently shifting the numbers.
static_assert(std::is_same_v<std::variant_alternative_t<17 - kFirstVariant, RealmMessage>,
                             CompatibilityMessage>);
static_assert(std::is_same_v<std::variant_alternative_t<68 - kFirstVariant, RealmMessage>,
                             RealmGate>);

// The tag a message is written with, and its body appended to `out`.
struct BodyOutcome {
  // Set even when `written` holds a refusal, because encode_frame copies it into the FrameRefusal.
  std::uint8_t tag;
  Status written;
};

// Nothing is pushed here: encode_compatibility appends the tag byte as well as the body. Routing
// this through `tagged` would write the tag twice.
BodyOutcome encode_body(const CompatibilityMessage& message, Bytes& out) {
  return {message.tag(), encode_compatibility(message, out)};
}

// A body behind a tag byte that the dispatcher writes: `encode` appends the body and returns
// nothing or the refusal.
template <class Encode>
BodyOutcome tagged(std::uint8_t tag, Bytes& out, Encode encode) {
  // The tag goes in before the body is known to be valid. A refused body can leave `out` partly
  // filled, which is harmless because encode_frame then drops the buffer.
  out.push_back(tag);
  // decltype does not run the lambda, it only asks for its return type. Encoders that return void
  // cannot refuse, so their outcome is a plain ok(); the others pass their Status on.
  if constexpr (std::is_void_v<decltype(encode())>) {
    encode();
    return {tag, ok()};
  } else {
    return {tag, encode()};
  }
}

// The tag depends on the message's contents, so it comes from m.tag() and is left to
// encode_capability to write. The same split holds for the other overloads that do not call
// `tagged`.
BodyOutcome encode_body(const CapabilityMessage& m, Bytes& out) {
  encode_capability(out, m);
  return {m.tag(), ok()};
}
BodyOutcome encode_body(const SocialMessage& m, Bytes& out) {
  return {kSocialTag, encode_social(out, m)};
}
BodyOutcome encode_body(const PageWrite& m, Bytes& out) {
  return tagged(66, out, [&] { return encode_page_write(out, m); });
}
BodyOutcome encode_body(const BookFacts& m, Bytes& out) {
  return tagged(67, out, [&] { encode_book_facts(out, m); });
}
BodyOutcome encode_body(const BookFactsStatus& m, Bytes& out) {
  return tagged(68, out, [&] { return encode_book_facts_status(out, m); });
}
BodyOutcome encode_body(const DocumentWrite& m, Bytes& out) {
  return tagged(71, out, [&] { return encode_document_write(out, m); });
}
BodyOutcome encode_body(const DocumentFacts& m, Bytes& out) {
  return tagged(72, out, [&] { encode_document_facts(out, m); });
}
BodyOutcome encode_body(const DocumentFactsStatus& m, Bytes& out) {
  return tagged(73, out, [&] { return encode_document_facts_status(out, m); });
}
BodyOutcome encode_body(const DepotFacts& m, Bytes& out) {
  return tagged(57, out, [&] { encode_depot_facts(out, m); });
}
BodyOutcome encode_body(const DepotFactsStatus& m, Bytes& out) {
  return tagged(58, out, [&] { return encode_depot_facts_status(out, m); });
}
BodyOutcome encode_body(const CombatAudioObservationSet& m, Bytes& out) {
  return tagged(74, out, [&] { return encode_combat_audio_observation(out, m); });
}
BodyOutcome encode_body(const CombatWelcome& m, Bytes& out) {
  return tagged(54, out, [&] { return encode_combat_welcome(out, m); });
}
BodyOutcome encode_body(const CombatPrivateSet& m, Bytes& out) {
  return tagged(41, out, [&] { return encode_combat_private(out, m); });
}
BodyOutcome encode_body(const CombatPublicMessage& m, Bytes& out) {
  return tagged(42, out, [&] { return encode_combat_public_message(out, m); });
}
BodyOutcome encode_body(const NoticeView& m, Bytes& out) {
  return tagged(62, out, [&] { encode_notice_view(out, m); });
}
BodyOutcome encode_body(const NoticeDeed& m, Bytes& out) {
  return tagged(63, out, [&] { return encode_notice_deed(out, m); });
}
BodyOutcome encode_body(const AccessMessage& m, Bytes& out) {
  return {m.tag(), encode_access(out, m)};
}
BodyOutcome encode_body(const VoiceMessage& m, Bytes& out) {
  return {kVoiceTag, encode_voice(out, m)};
}
// m.tag() gives 26 for a message without held_extra and 64 for one with it. encode_held_message
// writes that byte itself and must agree with it, since this return value is used only to report
// the tag.
BodyOutcome encode_body(const HeldMessage& m, Bytes& out) {
  encode_held_message(out, m);
  return {m.tag(), ok()};
}
// The three pending types share one encoder through their PendingState base, which knows nothing
// of tags. The overload chosen by the static type is what keeps 33, 56 and 59 apart.
BodyOutcome encode_body(const ActivityPending& m, Bytes& out) {
  return tagged(33, out, [&] { encode_pending_state(out, m); });
}
BodyOutcome encode_body(const CollectionPending& m, Bytes& out) {
  return tagged(56, out, [&] { encode_pending_state(out, m); });
}
BodyOutcome encode_body(const RecoveryPending& m, Bytes& out) {
  return tagged(59, out, [&] { encode_pending_state(out, m); });
}
BodyOutcome encode_body(const WordTripleIdentity& m, Bytes& out) {
  return tagged(25, out, [&] { encode_word_triple_identity(out, m); });
}
BodyOutcome encode_body(const ScopeByte& m, Bytes& out) {
  return tagged(27, out, [&] { encode_scope_byte(out, m); });
}
BodyOutcome encode_body(const ScopeOnly& m, Bytes& out) {
  return tagged(28, out, [&] { encode_scope_only(out, m); });
}
BodyOutcome encode_body(const RetiredProof& m, Bytes& out) {
  return tagged(29, out, [&] { encode_retired_proof(out, m); });
}
BodyOutcome encode_body(const DiagnosticDiscriminator& m, Bytes& out) {
  return tagged(31, out, [&] { encode_diagnostic_discriminator(out, m); });
}
BodyOutcome encode_body(const DiagnosticReport& m, Bytes& out) {
  return tagged(32, out, [&] { return encode_diagnostic_report(out, m); });
}
BodyOutcome encode_body(const PublicActor& m, Bytes& out) {
  return tagged(30, out, [&] { return encode_public_actor(out, m); });
}
BodyOutcome encode_body(const CommandOriginalMessage& m, Bytes& out) {
  return tagged(23, out, [&] { return encode_command_message(out, m); });
}
BodyOutcome encode_body(const CommandTerminalMessage& m, Bytes& out) {
  return tagged(24, out, [&] { return encode_command_terminal_message(out, m); });
}
// All five admission variants are written under tag 20. The selector is part of the type, and this
// template is more specialized than the catch-all further down, so it wins for each
// HouseholdAdmission.
template <int Selector>
BodyOutcome encode_body(const HouseholdAdmission<Selector>& m, Bytes& out) {
  return tagged(20, out, [&] { encode_household_admission(out, m); });
}
BodyOutcome encode_body(const HouseholdWelcome& m, Bytes& out) {
  return tagged(21, out, [&] { return encode_household_welcome(out, m); });
}
BodyOutcome encode_body(const HouseholdBaseline& m, Bytes& out) {
  return tagged(22, out, [&] { return encode_household_baseline(out, m); });
}
BodyOutcome encode_body(const WorkdayWelcome& m, Bytes& out) {
  return tagged(34, out, [&] { return encode_workday_welcome(out, m); });
}
BodyOutcome encode_body(const WorkdayBaseline& m, Bytes& out) {
  return tagged(35, out, [&] { return encode_workday_baseline(out, m); });
}
BodyOutcome encode_body(const WorkdayPublicSet& m, Bytes& out) {
  return tagged(36, out, [&] { return encode_workday_public(out, m); });
}
BodyOutcome encode_body(const ParticipantWelcome& m, Bytes& out) {
  return tagged(37, out, [&] { return encode_participant_welcome(out, m); });
}
BodyOutcome encode_body(const Interest& m, Bytes& out) {
  return tagged(38, out, [&] { return encode_interest(out, m); });
}
BodyOutcome encode_body(const ScopedPublicIdentity& m, Bytes& out) {
  return tagged(39, out, [&] { return encode_scoped_public_identity(out, m); });
}
// The literal 1 must stay equal to the one decode_household_frame passes to
// decode_recovery_inspection, or the two directions would no longer be called alike.
BodyOutcome encode_body(const RecoveryInspection& m, Bytes& out) {
  return tagged(60, out, [&] { encode_recovery_inspection(out, m, 1); });
}
BodyOutcome encode_body(const RecoveryReadPage& m, Bytes& out) {
  return tagged(61, out, [&] { return encode_recovery_read(out, m); });
}
BodyOutcome encode_body(const TableFacts& m, Bytes& out) {
  return tagged(69, out, [&] { encode_table_facts(out, m); });
}
BodyOutcome encode_body(const TableFactsStatus& m, Bytes& out) {
  return tagged(70, out, [&] { return encode_table_facts_status(out, m); });
}

// The variant number of an alternative of the union.
template <class T, std::size_t I = 0>
constexpr int variant_number() {
  if constexpr (std::is_same_v<std::variant_alternative_t<I, RealmMessage>, T>) {
    return static_cast<int>(I) + kFirstVariant;
  } else {
    return variant_number<T, I + 1>();
  }
}

// The legacy kinds have no version-8 body; every version-8 message has an overload above.
template <class T>
BodyOutcome encode_body(const T&, Bytes&) {
  // The condition depends on T, so it is tested only for types that reach this template. A
  // version-8 message whose overload is missing lands here through std::visit and stops the build,
  // while a legacy type compiles and is refused at run time under tag 0.
  static_assert(variant_number<T>() >= kFirstLegacyVariant, "a version-8 message without an encoder");
  return {0, decode_failure("not a version-8 message")};
}

// Built in the result in place: returning a RealmMessage would move it, and the move of a
// RealmMessage instantiates every record's.
template <int Selector>
Result<RealmMessage> admission_of(const AdmissionFields& a) {
  return Result<RealmMessage>(std::in_place, std::in_place_type<HouseholdAdmission<Selector>>,
                              HouseholdAdmission<Selector>{a.first, a.identity_1, a.identity_2, a.second});
}

// Tag 20: the selector at the end of the body chooses one of five variants.
Result<RealmMessage> decode_admission(WireCursor& cursor) {
  // The whole body has to be read before the variant is known. KQ_TRY returns the error at once if
  // that fails, so the switch sees complete fields only.
  const AdmissionFields a = KQ_TRY(decode_household_admission(cursor));
  switch (a.selector) {
    case 1: return admission_of<1>(a);
    case 2: return admission_of<2>(a);
    case 3: return admission_of<3>(a);
    case 4: return admission_of<4>(a);
    // The switch refuses nothing itself: 5, and whatever else decode_household_admission might let
    // through, builds the fifth variant.
    default: return admission_of<5>(a);
  }
}

}  // namespace

std::string FrameRefusal::text() const {
  // std::to_string promotes the uint8_t to int, so tag 70 prints as "70" and not as a character.
  return "tag " + std::to_string(tag) + ": " + refusal.text();
}

Result<RealmMessage> decode_household_frame(WireCursor& cursor) {
  // This consumes the tag, so the body decoders start one byte later and cannot see it. Decoders
  // that serve several tags therefore receive it as an argument.
  const std::uint8_t tag = KQ_TRY(read_wire_u8(cursor));
  switch (tag) {
    case kCompatibilityRequestTag:
    case kCompatibilityReplyTag:
      // Each body decoder returns a Result of its own type; as_realm_message turns that into a
      // Result of the union and carries a refusal through.
      return as_realm_message(decode_compatibility(tag, cursor));
    case kCapabilityTag:
    case kCapabilityWithVoiceTag:
      return as_realm_message(decode_capability(tag, cursor));
    case kSocialTag:
      return as_realm_message(decode_social(cursor));
    case 66:
      return as_realm_message(decode_page_write(cursor));
    case 67:
      return as_realm_message(decode_book_facts(cursor));
    case 68:
      return as_realm_message(decode_book_facts_status(cursor));
    case 71:
      return as_realm_message(decode_document_write(cursor));
    case 72:
      return as_realm_message(decode_document_facts(cursor));
    case 73:
      return as_realm_message(decode_document_facts_status(cursor));
    case 57:
      return as_realm_message(decode_depot_facts(cursor));
    case 58:
      return as_realm_message(decode_depot_facts_status(cursor));
    case 74:
      return as_realm_message(decode_combat_audio_observation(cursor));
    case 41:
      return as_realm_message(decode_combat_private(cursor));
    case 54:
      return as_realm_message(decode_combat_welcome(cursor));
    case 42:
      return as_realm_message(decode_combat_public_message(cursor));
    case 62:
      return as_realm_message(decode_notice_view(cursor));
    case 63:
      return as_realm_message(decode_notice_deed(cursor));
    case 43:
    case 44:
    case 45:
    case 46:
    case 47:
    case 50:
    case 55:
      return as_realm_message(decode_access(tag, cursor));
    case kVoiceTag:
      return as_realm_message(decode_voice(cursor));
    // Both tags give a HeldMessage. The tag tells the decoder whether the extra four-byte word
    // follows.
    case 26:
    case 64:
      return as_realm_message(decode_held_message(tag, cursor));
    case 33:
      return as_realm_message(decode_activity_pending(cursor));
    case 56:
      return as_realm_message(decode_collection_pending(cursor));
    case 59:
      return as_realm_message(decode_recovery_pending(cursor));
    case 25:
      return as_realm_message(decode_word_triple_identity(cursor));
    case 27:
      return as_realm_message(decode_scope_byte(cursor));
    case 28:
      return as_realm_message(decode_scope_only(cursor));
    case 29:
      return as_realm_message(decode_retired_proof(cursor));
    case 31:
      return as_realm_message(decode_diagnostic_discriminator(cursor));
    case 32:
      return as_realm_message(decode_diagnostic_report(cursor));
    case 30:
      return as_realm_message(decode_public_actor(cursor));
    case 20:
      // The one case without as_realm_message, because decode_admission already returns the union.
      return decode_admission(cursor);
    case 21:
      return as_realm_message(decode_household_welcome(cursor));
    case 22:
      return as_realm_message(decode_household_baseline(cursor));
    case 34:
      return as_realm_message(decode_workday_welcome(cursor));
    case 35:
      return as_realm_message(decode_workday_baseline(cursor));
    case 36:
      return as_realm_message(decode_workday_public(cursor));
    case 37:
      return as_realm_message(decode_participant_welcome(cursor));
    case 38:
      return as_realm_message(decode_interest(cursor));
    case 39:
      return as_realm_message(decode_scoped_public_identity(cursor));
    case 60:
      // The same literal 1 as in the matching encode_body overload.
      return as_realm_message(decode_recovery_inspection(cursor, 1));
    case 61:
      return as_realm_message(decode_recovery_read(cursor));
    case 23:
      return as_realm_message(decode_command_message(cursor));
    case 24:
      return as_realm_message(decode_command_terminal_message(cursor));
    case 69:
      return as_realm_message(decode_table_facts(cursor));
    case 70:
      return as_realm_message(decode_table_facts_status(cursor));
    default:
      break;
  }
  // Reached by tags below 20, above 74, and by 40. No body byte has been read at this point.
  return decode_failure("household tag");
}

std::expected<Bytes, FrameRefusal> encode_frame(const RealmMessage& message) {
  Bytes out;
  // Reserving up front spares the small appends of the body encoders from reallocating again and
  // again.
  out.reserve(kFrameReserve);
  // The header takes the first six bytes, which puts the tag at index 6 for every encoder that
  // follows.
  append_frame_header(out, kVersion8);
  // The generic lambda is instantiated for each alternative of RealmMessage, legacy ones included,
  // which is why encode_body needs its catch-all template.
  BodyOutcome body =
      std::visit([&out](const auto& record) { return encode_body(record, out); }, message);
  // `body` is not const so that its error can be moved out. The partly written buffer dies with
  // this return, and the caller sees either a whole frame or a refusal.
  if (!body.written) return std::unexpected(FrameRefusal{std::move(body.written).error(), body.tag});
  // The size is known only after encoding, and it counts header and tag as well as the body. A
  // frame of exactly kFrameBound bytes still passes.
  if (out.size() > kFrameBound)
    return std::unexpected(FrameRefusal{decode_error("frame bound"), body.tag});
  return out;
}

}  // namespace kq::protocol
