// The rest art section: the clips to sit, lie and rise and, per body fit, the bank and the
// points at which a body enters a seat and a bed.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kq/base/error.h"
#include "kq/content/chain/file_pin.h"
#include "kq/json/codec.h"
#include "kq/json/value.h"

namespace kq::content::rest_art {

struct Fit {
  FilePin bank;
  std::array<std::int32_t, 3> seat_entry_mm{};
  std::array<std::int32_t, 3> bed_entry_mm{};
};

struct Art {
  std::string schema;
  std::vector<std::string> clips;
  std::map<std::string, Fit> fits;
};

}  // namespace kq::content::rest_art

namespace kq::content {

Result<rest_art::Art> deserialize_rest_art(std::string_view text);
Result<rest_art::Art> rest_art_from_value(const json::Value& value);
void serialize_rest_art(std::string& out, const rest_art::Art& art);
json::Value rest_art_to_value(const rest_art::Art& art);

// "rest art contract".
Status check_rest_art(const rest_art::Art& art, std::string_view body_fit);

}  // namespace kq::content

template <>
struct kq::json::Fields<kq::content::rest_art::Fit> {
  using T = kq::content::rest_art::Fit;
  static constexpr std::string_view name = "Fit";
  static constexpr auto list =
      FieldList{field("bank", &T::bank), field("seat_entry_mm", &T::seat_entry_mm),
                 field("bed_entry_mm", &T::bed_entry_mm)};
};

template <>
struct kq::json::Fields<kq::content::rest_art::Art> {
  using T = kq::content::rest_art::Art;
  static constexpr std::string_view name = "Art";
  static constexpr auto list =
      FieldList{field("schema", &T::schema), field("clips", &T::clips), field("fits", &T::fits)};
};
