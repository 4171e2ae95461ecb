// Feeds arbitrary bytes to the schema peek and to the value reader: both accept the same
// documents, fail with the same text, and find the same top-level `schema`.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kq/json/schema_peek.h"
#include "kq/json/value.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto value = kq::json::parse_value(text);
  const auto peeked = kq::json::peek_schema(text);
  if (value.has_value() != peeked.has_value()) std::abort();
  if (!value) {
    if (value.error().text() != peeked.error().text()) std::abort();
    return 0;
  }
  const kq::json::Value* schema = value->find("schema");
  const kq::json::Text* s = schema == nullptr ? nullptr : schema->as_text();
  if ((s != nullptr) != peeked->has_value()) std::abort();
  if (s != nullptr && *s != **peeked) std::abort();
  return 0;
}
