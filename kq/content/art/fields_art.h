// The fields art section: watering and picking crops on the plots of the compiled fields
// document, with the pinned models and, per body model, the bank and the right-hand poses.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kq/base/error.h"
#include "kq/content/art/art_hand.h"
#include "kq/content/chain/file_pin.h"
#include "kq/json/codec.h"
#include "kq/json/value.h"

namespace kq::content::fields_art {

using Window = std::array<std::uint32_t, 2>;  // first tick, end tick

struct Crop {
  std::array<std::string, 3> stages;  // model names of the three growth stages
  std::string held;
};

struct Plot {
  std::uint8_t id = 0;
  std::string crop;
  std::string placement;
};

struct Fit {
  FilePin bank;
  std::map<std::string, Hand> in_right_hand;
};

struct Art {
  std::string schema;
  std::vector<std::string> clips;
  std::map<std::string, std::uint32_t> ticks;
  std::vector<Window> pours;
  std::uint32_t pick = 0;
  std::uint32_t stow = 0;
  std::map<std::string, Window> drawn;
  std::array<std::int32_t, 3> crop_socket_mm{};
  std::string plot_asset;
  FilePinMap models;
  std::map<std::string, Crop> crops;
  std::vector<Plot> plots;
  std::map<std::string, Fit> fits;
};

}  // namespace kq::content::fields_art

namespace kq::content {

class EmbeddedDocuments;

Result<fields_art::Art> read_fields_art(std::string_view text);
Result<fields_art::Art> fields_art_from_value(const json::Value& value);
void serialize_fields_art(std::string& out, const fields_art::Art& art);
json::Value fields_art_to_value(const fields_art::Art& art);

// The section's rules, its agreement with the fields document (same plots in the same order,
// one crop per document crop, clip lengths equal to the crops' ticks) and the right-hand poses
// of each fit: "fields art contract". A fields document that fails to load counts as agreeing.
// Without `documents`, the program's.
Status check_fields_art(const fields_art::Art& art, std::string_view body_fit);
Status check_fields_art(const fields_art::Art& art, std::string_view body_fit,
                        EmbeddedDocuments& documents);

}  // namespace kq::content

template <>
struct kq::json::Fields<kq::content::fields_art::Crop> {
  using T = kq::content::fields_art::Crop;
  static constexpr std::string_view name = "Crop";
  static constexpr auto list = FieldList{field("stages", &T::stages), field("held", &T::held)};
};

template <>
struct kq::json::Fields<kq::content::fields_art::Plot> {
  using T = kq::content::fields_art::Plot;
  static constexpr std::string_view name = "Plot";
  static constexpr auto list =
      FieldList{field("id", &T::id), field("crop", &T::crop), field("placement", &T::placement)};
};

template <>
struct kq::json::Fields<kq::content::fields_art::Fit> {
  using T = kq::content::fields_art::Fit;
  static constexpr std::string_view name = "Fit";
  static constexpr auto list =
      FieldList{field("bank", &T::bank), field("in_right_hand", &T::in_right_hand)};
};

template <>
struct kq::json::Fields<kq::content::fields_art::Art> {
  using T = kq::content::fields_art::Art;
  static constexpr std::string_view name = "Art";
  static constexpr auto list = FieldList{
      field("schema", &T::schema),   field("clips", &T::clips),
      field("ticks", &T::ticks),     field("pours", &T::pours),
      field("pick", &T::pick),       field("stow", &T::stow),
      field("drawn", &T::drawn),     field("crop_socket_mm", &T::crop_socket_mm),
      field("plot_asset", &T::plot_asset), field("models", &T::models),
      field("crops", &T::crops),     field("plots", &T::plots),
      field("fits", &T::fits)};
};
