/*
 * Parses a progress copy from JSON without judging its values, and exposes the compiled-in bytes
 * as text whose length comes from sizeof, not a terminator.
 */
#include "kq/content/expedition/last_green_copy.h"

#include "kq/content/expedition/last_green_copy_document.h"

namespace kq::content::expedition {

Result<ProgressCopy> read_progress_copy(std::string_view bytes) { return json::read<ProgressCopy>(bytes); }

std::string_view compiled_progress_copy_text() {
  return {reinterpret_cast<const char*>(kLastGreenCopyDocument), sizeof kLastGreenCopyDocument};
}

}  // namespace kq::content::expedition
