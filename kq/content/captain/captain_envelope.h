// The captain selection's own documents: the era envelope, which must be one of the two
// selections compiled into the program, and the private route, read only with the private-payload
// flag.
#pragma once

#include <string_view>

#include "kq/base/error.h"
#include "kq/content/captain/captain_records.h"
#include "kq/content/world/physical.h"

namespace kq::content::captain {

inline constexpr std::size_t kEnvelopeBound = 8192;
inline constexpr std::size_t kRouteBound = 4096;
inline constexpr std::uint64_t kRoutePinBound = 4096;

// The two admitted selections, the one without halving art first.
struct AdmittedSelections {
  std::string_view without_halving;
  std::string_view with_halving;
};
// The selections compiled into the program.
AdmittedSelections compiled_captain_selections();

// At most 8192 bytes ("captain envelope bound"); strictly parsed; equal as a JSON value to one
// of the admitted selections ("captain envelope is not the admitted E04-F01A or E04-F02
// selection"); read; the schema and a route pin of at most 4096 bytes ("captain envelope schema
// or private route bound"); every pin well formed and no path named twice ("captain selection
// repeats a path").
Result<Era> check_captain_envelope(std::string_view bytes);
Result<Era> check_captain_envelope(std::string_view bytes, const AdmittedSelections& admitted);

// At most 4096 bytes ("captain route bound"); strictly parsed and read; then the route's
// identity, body, speed and 51 knots inside the domain of `physical`, else "captain route
// identity, geometry or schedule".
Result<Route> check_captain_route(std::string_view bytes, const Physical& physical);

}  // namespace kq::content::captain
