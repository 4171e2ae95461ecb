// Feeds arbitrary bytes to the closure document reader and to the generic value reader: both
// accept the same documents, fail with the same text, and agree on the schema, the top-level
// members and every pin in its order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kq/release/package/closure_document_test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto [value, closure] = kq::release::package::testing::describe_both(text);
  if (value != closure) std::abort();
  return 0;
}
