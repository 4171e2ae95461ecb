/*
 * Hands out the one compiled-in table by reference, so callers need no copy.
 */
#include "kq/content/grounded_defeat/released_selections.h"

#include "kq/content/grounded_defeat/released_grounded_defeat.h"

namespace kq::content::grounded_defeat {

const ReleasedSelections& released_selections() { return kReleasedSelections; }

}  // namespace kq::content::grounded_defeat
