// The fishing art section: the cast, wait and retrieve clips, the rod's joints, clip lengths,
// timed events, the drop of the float and, per body model, the banks, the rod and its pose.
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

namespace kq::content::fishing_art {

// The rod's pose: the same shape as the shared joint pose, kept as a record of its own.
struct Hand {
  std::string joint;
  std::array<double, 3> translation_m{};
  std::array<double, 4> rotation_xyzw{};
};

struct Fit {
  FilePin bank;
  FilePin rod;
  FilePin rod_bank;
  Hand rod_in_right_hand;
};

struct Art {
  std::string schema;
  std::vector<std::string> clips;
  std::vector<std::string> joints;
  std::map<std::string, std::uint32_t> ticks;
  std::map<std::string, std::map<std::string, std::uint32_t>> events;
  std::int32_t float_drop_mm = 0;
  std::map<std::string, Fit> fits;
};

}  // namespace kq::content::fishing_art

namespace kq::content {

Result<fishing_art::Art> read_fishing_art(std::string_view text);
Result<fishing_art::Art> fishing_art_from_value(const json::Value& value);
void serialize_fishing_art(std::string& out, const fishing_art::Art& art);
json::Value fishing_art_to_value(const fishing_art::Art& art);

// "fishing art contract".
Status check_fishing_art(const fishing_art::Art& art, std::string_view body_fit);

}  // namespace kq::content

template <>
struct kq::json::Fields<kq::content::fishing_art::Hand> {
  using T = kq::content::fishing_art::Hand;
  static constexpr std::string_view name = "Hand";
  static constexpr auto list = FieldList{field("joint", &T::joint),
                                          field("translation_m", &T::translation_m),
                                          field("rotation_xyzw", &T::rotation_xyzw)};
};

template <>
struct kq::json::Fields<kq::content::fishing_art::Fit> {
  using T = kq::content::fishing_art::Fit;
  static constexpr std::string_view name = "Fit";
  static constexpr auto list =
      FieldList{field("bank", &T::bank), field("rod", &T::rod), field("rod_bank", &T::rod_bank),
                 field("rod_in_right_hand", &T::rod_in_right_hand)};
};

template <>
struct kq::json::Fields<kq::content::fishing_art::Art> {
  using T = kq::content::fishing_art::Art;
  static constexpr std::string_view name = "Art";
  static constexpr auto list =
      FieldList{field("schema", &T::schema), field("clips", &T::clips),
                 field("joints", &T::joints), field("ticks", &T::ticks),
                 field("events", &T::events), field("float_drop_mm", &T::float_drop_mm),
                 field("fits", &T::fits)};
};
