// Retirement of releases that the record no longer selects, and the pending cleanup that every
// run finishes before it changes anything else.
#pragma once

#include "kq/base/error.h"
#include "kq/release/installation/installation.h"

namespace kq::release::installation {

// Cleans the pending work (clean_work_trees), then drains the pending retirement.
Status complete_pending_cleanup(Installation& installation);

// Deletes the pending retirement's release tree and cache file once they are proven to be
// exactly what the record describes and no process runs from the tree, then clears `retire`.
Status retire_releases(Installation& installation);

// Drains a pending retirement before the replacement `next` when `next` drops a selected
// release, which the capacity rule refuses while another retirement is pending, so that the
// replacement can go through in the same run; `next` then carries the drained record's
// retirement. Otherwise it does nothing: a retirement that the replacement does not touch stays
// pending, and a process that still runs from it holds nothing else back.
Status drain_pending_retirement(Installation& installation, Selection& next);

}  // namespace kq::release::installation
