// The start time parse of a /proc/<pid>/stat line over arbitrary text. Besides not faulting,
// the answer must depend only on what follows the last closing parenthesis: the process name
// before it may hold anything, parentheses and blanks included.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kq/platform/process_identity.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  std::uint64_t ticks = 0;
  const bool parsed = kq::platform::parse_start_ticks(line, ticks);
  const std::size_t close = line.rfind(')');
  if (close == std::string_view::npos) {
    if (parsed) std::abort();
    return 0;
  }
  const std::string renamed = "1 (a) b)" + std::string(line.substr(close + 1));
  std::uint64_t again = 0;
  const bool parsed_again = kq::platform::parse_start_ticks(renamed, again);
  if (parsed != parsed_again || (parsed && ticks != again)) std::abort();
  return 0;
}
