// What every art section shares: its generic value form, built from the same field declarations
// as its compact text, and its reading from a buffered value.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "kq/base/error.h"
#include "kq/json/codec.h"
#include "kq/json/value.h"

namespace kq::content::art {

// The generic value of a declared record: an object per record (members kept in key order),
// unsigned and signed integers of their kinds, 32-bit floats widened exactly to 64 bits, a
// non-finite float as null, an empty optional as null or left out as its text form leaves it.
template <class T>
json::Value to_value(const T& value) {
  if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string>) {
    return json::Value(value);
  } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
    return json::Value(static_cast<double>(value));
  } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
    return json::Value(static_cast<std::uint64_t>(value));
  } else if constexpr (std::is_integral_v<T>) {
    return json::Value(static_cast<std::int64_t>(value));
  } else if constexpr (json::detail::is_optional<T>) {
    if (!value) return json::Value(nullptr);
    return to_value(*value);
  } else if constexpr (json::Record<T>) {
    json::Value object{json::Object{}};
    json::apply_fields(
        [&](const auto&... f) {
          auto put = [&](const auto& field) {
            const auto& member = value.*(field.member);
            using M = std::remove_cvref_t<decltype(member)>;
            if constexpr (json::detail::is_optional<M>) {
              if (field.omit_if_empty && !member) return;
            }
            object.set(std::string(field.name), to_value(member));
          };
          (put(f), ...);
        },
        json::Fields<T>::list);
    return object;
  } else if constexpr (requires { typename T::mapped_type; }) {
    json::Value object{json::Object{}};
    for (const auto& [key, member] : value) object.set(key, to_value(member));
    return object;
  } else {
    json::Array array;
    array.reserve(value.size());
    for (const auto& element : value) array.push_back(to_value(element));
    return json::Value(std::move(array));
  }
}

// A record from a buffered value: the value is written compactly and read with the record's
// own reader, so both ways of reading apply one set of rules.
template <class T>
Result<T> from_value(const json::Value& value) {
  return json::read<T>(json::write_value(value));
}

// The record's compact text, as every byte-for-byte comparison of two sections uses it.
template <class T>
std::string encode(const T& value) {
  return json::write_canonical(value);
}

// True when `map` holds exactly the entries `keys` (given in any order), nothing more.
template <class Map>
bool has_exactly_keys(const Map& map, std::initializer_list<std::string_view> keys) {
  if (map.size() != keys.size()) return false;
  for (std::string_view key : keys) {
    if (!map.contains(std::string(key))) return false;
  }
  return true;
}

// The unit-quaternion rule of the art checks: seven finite numbers and a squared rotation length
// within 0.001 of 1, summed in this order in 64-bit floating point.
bool is_unit_pose(const std::array<double, 3>& translation, const std::array<double, 4>& rotation);

}  // namespace kq::content::art
