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

// Drains a pending retirement, and does nothing without one. A replacement that drops a
// selected release is refused while another retirement is pending; the main flow calls this
// first so that such a replacement can go through in the same run.
Status drain_pending_retirement(Installation& installation);

}  // namespace kq::release::installation
