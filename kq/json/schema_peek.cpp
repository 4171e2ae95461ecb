#include "kq/json/schema_peek.h"

#include "kq/json/reader.h"

namespace kq::json {
namespace {

// One value at the reader's position, read by the same steps, in the same order, as the generic
// value reader reads it, so that a document fails at the same place with the same message; only
// nothing is built. When `text` is given, a string value is copied there and any other value
// clears it.
bool skim_value(Reader& r, std::optional<std::string>* text = nullptr) {
  const int c = r.skip_whitespace();
  if (text != nullptr && c != '"') text->reset();
  bool ok = true;
  switch (c) {
    case 'n':
      r.eat();
      ok = r.parse_ident("ull");
      break;
    case 't':
      r.eat();
      ok = r.parse_ident("rue");
      break;
    case 'f':
      r.eat();
      ok = r.parse_ident("alse");
      break;
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': {
      Number n;
      if (c == '-') r.eat();
      ok = r.parse_number(c != '-', n);
      break;
    }
    case '"': {
      r.eat();
      std::string_view view;
      ok = r.parse_string(view);
      if (ok && text != nullptr) *text = std::string(view);
      break;
    }
    case '[':
      ok = r.array([&] {
        bool first = true;
        for (;;) {
          const int k = r.next_element(first);
          if (k <= 0) return k == 0;
          if (!skim_value(r)) return false;
        }
      });
      break;
    case '{':
      ok = r.object([&] {
        bool first = true;
        std::string_view key;
        for (;;) {
          const int k = r.next_member(first, key);
          if (k <= 0) return k == 0;
          if (!r.object_colon()) return false;
          if (!skim_value(r)) return false;
        }
      });
      break;
    default:
      return r.no_value(c);
  }
  if (!ok) r.fix_position();
  return ok;
}

// The top-level object: its members skimmed, the last `schema` kept.
bool skim_document(Reader& r, std::optional<std::string>& schema) {
  if (r.skip_whitespace() != '{') return skim_value(r);
  const bool ok = r.object([&] {
    bool first = true;
    std::string_view key;
    for (;;) {
      const int k = r.next_member(first, key);
      if (k <= 0) return k == 0;
      // The key's view lasts until the next string is read; the colon reads none.
      const bool is_schema = key == "schema";
      if (!r.object_colon()) return false;
      if (!skim_value(r, is_schema ? &schema : nullptr)) return false;
    }
  });
  if (!ok) r.fix_position();
  return ok;
}

}  // namespace

Result<std::optional<std::string>> peek_schema(std::string_view text) {
  Reader r(text);
  std::optional<std::string> schema;
  if (!skim_document(r, schema) || !r.end_document()) return fail(r.to_error());
  return schema;
}

}  // namespace kq::json
