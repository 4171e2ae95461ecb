// The expedition era document: its schema and the seven files it pins (the predecessor era, the
// presentation and the five documents of the expedition).
#pragma once

#include <string>
#include <string_view>
#include <tuple>

#include "kq/content/chain/file_pin.h"
#include "kq/json/codec.h"

namespace kq::content::expedition {

inline constexpr std::string_view kEraSchema = "velquor.v4.expedition-era/1";

struct Era {
  std::string schema;
  FilePin predecessor;      // the era document the expedition extends
  FilePin presentation;     // at most 1 MiB
  FilePin definitions;      // at most 64 KiB; private, read only with the private-payload flag
  FilePin appearance;       // at most 16 KiB
  FilePin dialogue;         // at most 16 KiB
  FilePin source_contract;  // at most 64 KiB; private, verified only
  FilePin selection;        // at most 512 KiB; private, verified only
};

}  // namespace kq::content::expedition

template <>
struct kq::json::Fields<kq::content::expedition::Era> {
  using T = kq::content::expedition::Era;
  static constexpr std::string_view name = "Era";
  static constexpr auto list = FieldList{
      field("schema", &T::schema),         field("predecessor", &T::predecessor),
      field("presentation", &T::presentation), field("definitions", &T::definitions),
      field("appearance", &T::appearance), field("dialogue", &T::dialogue),
      field("source_contract", &T::source_contract), field("selection", &T::selection)};
};
