// The bow art section: how the bow, its arrow and its quiver are dressed onto the body and
// animated, with one fit of pinned banks, items and carry transforms per body fit.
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

namespace kq::content::bow_art {

// A 4 by 4 affine transform, column by column.
using Transform = std::array<float, 16>;

struct Fit {
  FilePin weapon_bank;
  FilePin item;
  FilePin item_bank;
  FilePin quiver;
  std::array<Transform, 3> carry{};
};

struct Art {
  std::string schema;
  std::uint16_t definition = 0;
  std::vector<std::string> clips;
  std::vector<std::string> joints;
  std::string attach_joint;
  float release_phase = 0;
  std::map<std::string, Fit> fits;
};

}  // namespace kq::content::bow_art

namespace kq::content {

Result<bow_art::Art> read_bow_art(std::string_view text);
Result<bow_art::Art> bow_art_from_value(const json::Value& value);
void serialize_bow_art(std::string& out, const bow_art::Art& art);
Result<json::Value> bow_art_to_value(const bow_art::Art& art);

// "bow art contract".
Status check_bow_art(const bow_art::Art& art, std::string_view body_fit);

}  // namespace kq::content

template <>
struct kq::json::Fields<kq::content::bow_art::Fit> {
  using T = kq::content::bow_art::Fit;
  static constexpr std::string_view name = "Fit";
  static constexpr auto list =
      FieldList{field("weapon_bank", &T::weapon_bank), field("item", &T::item),
                 field("item_bank", &T::item_bank), field("quiver", &T::quiver),
                 field("carry", &T::carry)};
};

template <>
struct kq::json::Fields<kq::content::bow_art::Art> {
  using T = kq::content::bow_art::Art;
  static constexpr std::string_view name = "Art";
  static constexpr auto list =
      FieldList{field("schema", &T::schema), field("definition", &T::definition),
                 field("clips", &T::clips), field("joints", &T::joints),
                 field("attach_joint", &T::attach_joint),
                 field("release_phase", &T::release_phase), field("fits", &T::fits)};
};
