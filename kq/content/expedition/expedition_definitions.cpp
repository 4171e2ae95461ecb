/*
 * Binds the strict JSON reader to the field lists in the header.
 */
#include "kq/content/expedition/expedition_definitions.h"

namespace kq::content::expedition {

Result<Definitions> read_expedition_definitions(std::string_view bytes) { return json::read<Definitions>(bytes); }

}  // namespace kq::content::expedition
