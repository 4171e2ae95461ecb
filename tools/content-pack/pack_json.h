// The generic-value helpers the era builders share to read a pack's documents, change them and
// write them back.
#pragma once

#include <string>
#include <string_view>

#include "kq/json/value.h"
#include "tools/content-pack/content_pack.h"

namespace kq::content_pack {

// The document at `path` as a generic value; null when the pack has no such file or its text is
// no JSON.
inline json::Value parse(const Pack& pack, const std::string& path) {
  const PackFile* file = find_file(pack, path);
  return file == nullptr ? json::Value() : json::parse_value(file->bytes).value_or(json::Value());
}

// `text` as a generic value whose objects keep their members in document order, so that a
// document written back from it keeps the form it was read in; null when the text is no JSON.
inline json::Value parse_in_order(std::string_view text) {
  return json::parse_value(text, {.sorted_keys = false}).value_or(json::Value());
}

// The member `key` of an object held in document order; nullptr when it has none.
inline json::Value* find_member(json::Value& object, std::string_view key) {
  for (auto& [name, value] : *object.as_object()) {
    if (name == key) return &value;
  }
  return nullptr;
}

// Sets the member `key` of an object held in document order: in its place when present, else
// last (json::Value::set keeps the members in key order instead).
inline void set_member(json::Value& object, std::string_view key, json::Value value) {
  if (json::Value* present = find_member(object, key)) {
    *present = std::move(value);
    return;
  }
  object.as_object()->emplace_back(std::string(key), std::move(value));
}

// The pin of `file` in the member order `pin_json` writes, so that a document holding it keeps
// pins of that form (which a replaced file's pins are found and rewritten by).
inline json::Value pin_in_order(const PackFile& file) { return parse_in_order(pin_json(file)); }

// The pin of `file` as a generic value.
inline json::Value pin_value(const PackFile& file) { return json::parse_value(pin_json(file)).value(); }

// The member `key` of `object`, which must have it, to change in place.
inline json::Value& member(json::Value& object, std::string_view key) {
  return const_cast<json::Value&>(*object.find(key));
}

// `path` joined to the directory part of `document` (both pack paths).
inline std::string beside(const std::string& document, const std::string& path) {
  const auto slash = document.rfind('/');
  return slash == std::string::npos ? path : document.substr(0, slash + 1) + path;
}

// The physical world that `presentation` (the document at `presentation_path`) pins.
inline json::Value pinned_physical(const Pack& pack, const std::string& presentation_path,
                                   const json::Value& presentation) {
  return parse(pack, beside(presentation_path, *presentation.find("physical")->find("path")->as_text()));
}

// Puts `bytes` at `path` beside `document` and gives the file's pin with `path` as its path,
// the pin `document` holds of it.
inline json::Value put_beside(Pack& pack, const std::string& document, const std::string& path, std::string bytes) {
  json::Value pin = pin_value(put_file(pack, beside(document, path), std::move(bytes)));
  pin.set("path", path);
  return pin;
}

}  // namespace kq::content_pack
