/*
 * Builds the program's comparison record once, on the first call, with no contract set.
 */
#include "kq/content/fitted/fitted_context.h"

#include "kq/content/fitted/fitted_stable_base.h"

namespace kq::content::fitted {

const Context& program_context() {
  static const Context context{kFittedStableBaseSha256, kFittedStableBaseBytes, nullptr};
  return context;
}

}  // namespace kq::content::fitted
