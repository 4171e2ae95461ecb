// What the captain tests share: the builder's documents as values to change, and outcomes
// without the JSON reader's positions (which count in the value's compact text).
#pragma once

#include <gtest/gtest.h>

#include <vector>
#include <string>
#include <string_view>

#include "kq/base/error.h"
#include "kq/json/value.h"
#include "tools/content-pack/captain_pack.h"

namespace kq::content::captain::testing {

template <class T>
std::string outcome(const Result<T>& result) {
  if (result) return "ok";
  std::string text = result.error().text();
  if (const auto at = text.find(" at line "); at != std::string::npos) text.resize(at);
  return text;
}

inline json::Value parse(std::string_view text) {
  auto value = json::parse_fitted_json(text);
  EXPECT_TRUE(value) << value.error().text();
  return value ? std::move(*value) : json::Value{};
}

// The builder's selection on the reference base, as its text and as a value.
inline std::string reference_selection_text(bool halving) {
  return content_pack::captain_selection(content_pack::reference_captain_base(), halving);
}
inline json::Value reference_selection(bool halving) { return parse(reference_selection_text(halving)); }

// A path of object keys; a copy owns its list, so a change may keep it.
using KeyPath = std::vector<std::string_view>;

// The member at a path of object keys, made (null) when missing.
inline json::Value& at(json::Value& value, const KeyPath& path) {
  json::Value* current = &value;
  for (std::string_view key : path) {
    if (current->find(key) == nullptr) current->set(std::string(key), json::Value{});
    for (auto& [name, member] : *current->as_object()) {
      if (name == key) {
        current = &member;
        break;
      }
    }
  }
  return *current;
}

inline void erase(json::Value& value, const KeyPath& path, std::string_view key) {
  json::Object& members = *at(value, path).as_object();
  std::erase_if(members, [&](const json::Member& m) { return m.first == key; });
}

}  // namespace kq::content::captain::testing
