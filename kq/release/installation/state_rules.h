// The rules an installation record must keep before it is trusted, each refusing with its own
// text; the first broken rule wins and no rule changes the stored record.
#pragma once

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/release/channel/channel.h"
#include "kq/release/records/installation_records.h"
#include "kq/release/trust/trust_store.h"

namespace kq::release::installation {

// What a record is judged against: the compiled-in trust root and channel, and the open trust
// store that proves its receipts.
struct RuleContext {
  ByteView bootstrap_root;
  const Channel& channel;
  const trust::TrustOwner& trust;
};

// The whole stored record, at open: identity, floor and realm, completed releases, handoff,
// last failure, then check_work_relations.
Status check_installation_state(const Selection& stored, const RuleContext& context,
                                ByteView channel_json);

// The pending retirement and the pending work of the stored record, after the capacity rule
// judged the record as its own successor.
Status check_work_relations(const Selection& stored, const RuleContext& context);

// One recorded release on its own: envelope, manifest policy, record and receipt agreement, and
// the receipt still proven by the trust store; with `retiring`, also eligible for deletion (at
// or below the floor, in the installation's realm).
Status check_ownership_witness(const Selection& stored, const RuleContext& context,
                               const Release& release, bool retiring);

// A release record may hold at most 4096 bytes beside its manifest.
Status check_release_envelope(const Release& release);

// Judges `next` as the successor of `current`: at most one completed release may be dropped,
// and only while no retirement is pending; a dropped release becomes `next.retire`.
Status check_retirement_capacity(const Selection& current, Selection& next);

// Whether `next` no longer selects a release that one of `current`'s slots holds: a replacement
// that the capacity rule refuses while a retirement is pending.
bool drops_selected_release(const Selection& current, const Selection& next);

}  // namespace kq::release::installation
