// The package manifest reader over arbitrary text. An accepted manifest must write to a
// canonical text that reads back to the same manifest and the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kq/release/records/package_manifest.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto manifest = kq::release::parse_package_manifest(text);
  if (!manifest) {
    check(!manifest.error().text().empty());
    return 0;
  }
  std::string written;
  kq::release::serialize_package_manifest(written, *manifest);
  const auto again = kq::release::parse_package_manifest(written);
  check(again.has_value() && *again == *manifest);
  std::string rewritten;
  kq::release::serialize_package_manifest(rewritten, *again);
  check(rewritten == written);
  return 0;
}
