// Feeds arbitrary bytes to the readers of the expedition's documents; the first byte picks the
// document. Besides not crashing, every record read must write to bytes that read again to a
// record writing the same bytes (unless a number was not finite, which writes as null), and its
// check must answer without crashing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kq/content/expedition/definitions_checks.h"
#include "kq/content/expedition/expedition_appearance.h"
#include "kq/content/expedition/expedition_definitions.h"
#include "kq/content/expedition/expedition_era_document.h"
#include "kq/content/expedition/gate_dialogue.h"
#include "kq/content/expedition/last_green_copy.h"
#include "kq/json/codec.h"

namespace {

template <class T>
void round_trip(std::string_view text) {
  const auto record = kq::json::read<T>(text);
  if (!record) return;
  const std::string encoded = kq::json::write_canonical(*record);
  const auto again = kq::json::read<T>(encoded);
  if (!again) {
    if (encoded.find("null") == std::string::npos) std::abort();
    return;
  }
  if (kq::json::write_canonical(*again) != encoded) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  namespace ex = kq::content::expedition;
  switch (data[0] % 5) {
    case 0:
      round_trip<ex::Era>(text);
      break;
    case 1:
      round_trip<ex::Dialogue>(text);
      if (const auto d = ex::read_dialogue(text)) (void)ex::check_gate_dialogue(*d);
      break;
    case 2:
      round_trip<ex::Appearance>(text);
      if (const auto a = ex::read_expedition_appearance(text)) (void)ex::check_expedition_appearance(*a);
      break;
    case 3:
      round_trip<ex::Definitions>(text);
      if (const auto d = ex::read_expedition_definitions(text)) (void)ex::check_expedition_definitions(*d);
      break;
    default:
      round_trip<ex::ProgressCopy>(text);
      break;
  }
  return 0;
}
