// RealmMessage: the one tagged union that every realm frame decodes into. Its 69 alternatives
// are numbered 2 to 70 in declaration order (the variant number is the index plus 2): 2 to 50
// are the version-8 messages, 51 to 70 the legacy kinds of wire versions 1 to 4.
#pragma once

#include <cstddef>
#include <variant>

#include "kq/protocol/access_messages.h"
#include "kq/protocol/book_messages.h"
#include "kq/protocol/capability.h"
#include "kq/protocol/combat_audio.h"
#include "kq/protocol/combat_private.h"
#include "kq/protocol/combat_public.h"
#include "kq/protocol/combat_welcome.h"
#include "kq/protocol/command_messages.h"
#include "kq/protocol/depot_messages.h"
#include "kq/protocol/diagnostic_report.h"
#include "kq/protocol/notice_messages.h"
#include "kq/protocol/document_messages.h"
#include "kq/protocol/held_range.h"
#include "kq/protocol/household_state.h"
#include "kq/protocol/household_welcomes.h"
#include "kq/protocol/legacy_kinds.h"
#include "kq/protocol/page_messages.h"
#include "kq/protocol/public_definition.h"
#include "kq/protocol/recovery_pages.h"
#include "kq/protocol/compatibility.h"
#include "kq/protocol/social.h"
#include "kq/protocol/voice_messages.h"
#include "kq/protocol/workday_welcomes.h"
#include "kq/protocol/table_messages.h"

namespace kq::protocol {

// Version-8 messages (tags in the comments).
// TableFacts                                       variant 2; 69
// TableFactsStatus                                 variant 3; 70
// PageWrite variant 4; 66
// BookFacts variant 5; 67
// BookFactsStatus variant 6; 68
// DocumentWrite variant 7; 71
// DocumentFacts variant 8; 72
// DocumentFactsStatus variant 9; 73
// NoticeView variant 10; 62
// NoticeDeed variant 11; 63
// DepotFacts variant 12; 57
// DepotFactsStatus variant 13; 58
// RecoveryInspection variant 14; 60
// RecoveryReadPage variant 15; 61
// AccessMessage                                    variant 16; 43 to 47, 50, 55 (the tag in the record)
// CompatibilityMessage                             variant 17; 48, 49
// CapabilityMessage                                variant 18; 51, 52 (the direction in the record)
// VoiceMessage                                     variant 19; 53
// SocialMessage                                    variant 20; 65
// AdmissionSelector5 variant 21; 20, household admission with selector 5
// AdmissionSelector4 variant 22; 20, selector 4
// CombatWelcome variant 23; 54
// CombatPrivateSet variant 24; 41
// CombatAudioObservationSet variant 25; 74
// CombatPublicMessage variant 26; 42
// AdmissionSelector3 variant 27; 20, selector 3
// ParticipantWelcome variant 28; 37
// Interest variant 29; 38
// ScopedPublicIdentity variant 30; 39
// RecoveryPending variant 31; 59
// CollectionPending variant 32; 56
// ActivityPending variant 33; 33
// AdmissionSelector2 variant 34; 20, selector 2
// WorkdayWelcome variant 35; 34
// WorkdayBaseline variant 36; 35
// WorkdayPublicSet variant 37; 36
// DiagnosticReport variant 38; 32
// AdmissionSelector1 variant 39; 20, selector 1
// HouseholdWelcome variant 40; 21
// HouseholdBaseline variant 41; 22
// CommandOriginalMessage variant 42; 23
// CommandTerminalMessage variant 43; 24
// WordTripleIdentity variant 44; 25
// HeldMessage                                      variant 45; 26 without the extra word, 64 with it
// ScopeByte variant 46; 27
// ScopeOnly variant 47; 28
// RetiredProof variant 48; 29
// PublicActor variant 49; 30
// DiagnosticDiscriminator variant 50; 31

// Legacy kinds (wire version in the comments).
// LegacyKind17 variant 51; wire version 3
// LegacyKind18 variant 52; wire version 3
// LegacyKind19 variant 53; wire version 3
// LegacyKind11 variant 54; wire version 2
// LegacyKind12 variant 55; wire version 2
// LegacyKind13 variant 56; wire version 2
// LegacyKind14 variant 57; wire version 2
// LegacyKind15 variant 58; wire version 2
// LegacyKind16 variant 59; wire version 2
// LegacyKind1 variant 60; wire version 1
// LegacyKind2 variant 61; wire version 1
// LegacyKind3 variant 62; wire version 1
// LegacyKind4 variant 63; wire version 1
// LegacyKind5 variant 64; wire version 1
// LegacyKind6 variant 65; wire version 1
// LegacyKind7 variant 66; wire version 1
// LegacyKind8 variant 67; wire version 1
// RealmGate                              variant 68; kind 20, wire version 4
// LegacyKind9 variant 69; wire version 1
// LegacyKind10 variant 70; wire version 1

using RealmMessage = std::variant<
    TableFacts, TableFactsStatus, PageWrite, BookFacts, BookFactsStatus, DocumentWrite,
    DocumentFacts, DocumentFactsStatus, NoticeView, NoticeDeed, DepotFacts, DepotFactsStatus,
    RecoveryInspection, RecoveryReadPage, AccessMessage, CompatibilityMessage,
    CapabilityMessage, VoiceMessage, SocialMessage, AdmissionSelector5, AdmissionSelector4,
    CombatWelcome, CombatPrivateSet, CombatAudioObservationSet, CombatPublicMessage,
    AdmissionSelector3, ParticipantWelcome, Interest, ScopedPublicIdentity, RecoveryPending,
    CollectionPending, ActivityPending, AdmissionSelector2, WorkdayWelcome, WorkdayBaseline,
    WorkdayPublicSet, DiagnosticReport, AdmissionSelector1, HouseholdWelcome,
    HouseholdBaseline, CommandOriginalMessage, CommandTerminalMessage, WordTripleIdentity,
    HeldMessage, ScopeByte, ScopeOnly, RetiredProof, PublicActor, DiagnosticDiscriminator,
    LegacyKind17, LegacyKind18, LegacyKind19, LegacyKind11, LegacyKind12, LegacyKind13,
    LegacyKind14, LegacyKind15, LegacyKind16, LegacyKind1, LegacyKind2, LegacyKind3,
    LegacyKind4, LegacyKind5, LegacyKind6, LegacyKind7, LegacyKind8, RealmGate, LegacyKind9,
    LegacyKind10>;

inline constexpr int kFirstVariant = 2;
inline constexpr int kFirstLegacyVariant = 51;
inline constexpr int kLastVariant = 70;
static_assert(std::variant_size_v<RealmMessage> == kLastVariant - kFirstVariant + 1);

// The variant number of a message: its position in the declaration order plus 2.
inline int variant_number(const RealmMessage& message) {
  return static_cast<int>(message.index()) + kFirstVariant;
}

inline bool is_version8(const RealmMessage& message) {
  return variant_number(message) < kFirstLegacyVariant;
}

}  // namespace kq::protocol
