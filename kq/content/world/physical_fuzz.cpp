// Feeds arbitrary bytes to the physical world reader, and every record read to the physical
// rules. The canonical encoding of a record must read back to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kq/content/world/physical.h"
#include "kq/content/world/physical_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto physical = kq::content::read_physical(text);
  if (!physical) return 0;
  (void)kq::content::check_physical_era(*physical);
  const auto encoded = kq::content::encode_physical_rules(*physical);
  const auto again = kq::content::read_physical(*encoded);
  if (!again) std::abort();
  auto expected = *physical;
  if (*again != expected) std::abort();
  return 0;
}
