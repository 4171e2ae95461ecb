// Test helpers for the fitted weapon documents: editing a document through its generic value.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "kq/json/value.h"

namespace kq::content::fitted::testing {

// The member at `path` (object keys, one after another); fails the test when one is missing.
inline json::Value& member(json::Value& value, std::initializer_list<std::string_view> path) {
  json::Value* at = &value;
  for (std::string_view key : path) {
    json::Object* object = at->as_object();
    json::Value* next = nullptr;
    if (object != nullptr) {
      for (auto& [name, v] : *object) {
        if (name == key) next = &v;
      }
    }
    EXPECT_NE(next, nullptr) << "no member " << key;
    if (next == nullptr) return value;
    at = next;
  }
  return *at;
}

inline json::Value parsed(std::string_view text) {
  auto value = json::parse_value(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : json::Value();
}

}  // namespace kq::content::fitted::testing
