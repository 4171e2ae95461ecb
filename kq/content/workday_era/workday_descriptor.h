// The workday era descriptor: the five files a workday era pins.
#pragma once

#include <string>
#include <tuple>

#include "kq/content/chain/file_pin.h"
#include "kq/json/codec.h"

namespace kq::content::workday {

struct Era {
  std::string schema;
  FilePin predecessor;   // the predecessor era document
  FilePin presentation;  // the workday presentation, at most 64 KiB
  FilePin equipment;     // repeats the equipment definitions the chain retains
  FilePin offers;        // at most 8 KiB
  FilePin definitions;   // at most 8 KiB; read only with the private-payload flag
};

}  // namespace kq::content::workday

template <>
struct kq::json::Fields<kq::content::workday::Era> {
  using T = kq::content::workday::Era;
  static constexpr std::string_view name = "Era";
  static constexpr auto list = FieldList{
      field("schema", &T::schema),           field("predecessor", &T::predecessor),
      field("presentation", &T::presentation), field("equipment", &T::equipment),
      field("offers", &T::offers),           field("definitions", &T::definitions)};
};
