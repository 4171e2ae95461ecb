// What a closure document must hold, taken from the generic value of the same text, and a
// description of either that compares as text: the one-pass reader must agree with it on every
// document, accepted or refused.
#pragma once

#include <string>
#include <string_view>

#include "kq/json/value.h"
#include "kq/release/package/closure_document.h"

namespace kq::release::package::testing {

namespace detail {

// A file pin: an object with a text `path` and the keys `sha256` and `bytes`.
inline const json::Text* pin_path(const json::Value& value) {
  const json::Value* path = value.find("path");
  if (path == nullptr || path->as_text() == nullptr) return nullptr;
  if (value.find("sha256") == nullptr || value.find("bytes") == nullptr) return nullptr;
  return path->as_text();
}

inline void append_pins(const json::Value& value, std::string& out) {
  if (const json::Array* array = value.as_array()) {
    for (const json::Value& element : *array) append_pins(element, out);
    return;
  }
  const json::Object* object = value.as_object();
  if (object == nullptr) return;
  if (const json::Text* path = pin_path(value)) {
    out += " pin " + std::string(*path) + ";";
    return;
  }
  for (const auto& [key, member] : *object) append_pins(member, out);
}

}  // namespace detail

// The description of a document read by the generic value reader.
inline std::string describe_value(const Result<json::Value>& read) {
  if (!read) return "error " + read.error().text();
  const json::Value& document = *read;
  std::string out;
  const json::Value* schema = document.find("schema");
  if (schema != nullptr && schema->as_text() != nullptr) out += "schema " + std::string(*schema->as_text()) + ";";
  const bool is_pin = detail::pin_path(document) != nullptr;
  if (const json::Object* object = document.as_object()) {
    for (const auto& [key, member] : *object) {
      out += " member " + std::string(key);
      if (member.as_text() != nullptr) out += " text " + std::string(*member.as_text());
      const json::Value* path = member.find("path");
      if (path != nullptr && path->as_text() != nullptr) out += " path " + std::string(*path->as_text());
      out += " {";
      if (!is_pin) detail::append_pins(member, out);
      out += " }";
    }
  }
  out += " pins";
  detail::append_pins(document, out);
  return out;
}

// The same description of a closure document.
inline std::string describe_closure(const Result<ClosureDocument>& read) {
  if (!read) return "error " + read.error().text();
  std::string out;
  if (read->schema) out += "schema " + *read->schema + ";";
  for (const ClosureDocument::Member& member : read->members) {
    out += " member " + member.key;
    if (member.text) out += " text " + *member.text;
    if (member.path) out += " path " + *member.path;
    out += " {";
    for (std::size_t i = member.pins_begin; i < member.pins_end; ++i) out += " pin " + read->pins[i] + ";";
    out += " }";
  }
  out += " pins";
  for (const std::string& pin : read->pins) out += " pin " + pin + ";";
  return out;
}

// Both descriptions of `text`: equal when the one-pass reader is right about it.
struct Descriptions {
  std::string value;
  std::string closure;
};
inline Descriptions describe_both(std::string_view text) {
  return {describe_value(json::parse_value(text)), describe_closure(read_closure_document(text))};
}

}  // namespace kq::release::package::testing
