// The readiness era document and the readiness clocks it pins.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "kq/base/error.h"
#include "kq/content/chain/file_pin.h"
#include "kq/json/codec.h"
#include "kq/json/value.h"

namespace kq::content::readiness {

inline constexpr std::string_view kEraSchema = "velquor.v4.readiness-era/1";

// The era document: its predecessor, its clocks and, optionally, a readiness presentation. The
// array form has three or four elements; a missing or null fourth means no presentation.
struct Era {
  std::string schema;
  FilePin predecessor;
  FilePin definitions;
  std::optional<FilePin> presentation;
};

// The four readiness clocks, in ticks.
struct Definitions {
  std::uint16_t greatsword = 0;
  std::uint16_t crouch_up = 0;
  std::uint16_t prone_up = 0;
  std::uint16_t transfer = 0;
  friend bool operator==(const Definitions&, const Definitions&) = default;
};

}  // namespace kq::content::readiness

template <>
struct kq::json::Fields<kq::content::readiness::Era> {
  using T = kq::content::readiness::Era;
  static constexpr std::string_view name = "Era";
  static constexpr std::size_t min_elements = 3;
  static constexpr auto list =
      FieldList{field("schema", &T::schema), field("predecessor", &T::predecessor),
                 field("definitions", &T::definitions), field("presentation", &T::presentation)};
};

template <>
struct kq::json::Fields<kq::content::readiness::Definitions> {
  using T = kq::content::readiness::Definitions;
  static constexpr std::string_view name = "Definitions";
  static constexpr auto list =
      FieldList{field("greatsword", &T::greatsword), field("crouch_up", &T::crouch_up),
                 field("prone_up", &T::prone_up), field("transfer", &T::transfer)};
};
