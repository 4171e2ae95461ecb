// The needs art section: the drinking clips, the length of one drink, the cup model and, per
// body model, its animation bank and where the cup sits in the right hand.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "kq/base/error.h"
#include "kq/content/art/art_hand.h"
#include "kq/content/chain/file_pin.h"
#include "kq/json/codec.h"
#include "kq/json/value.h"

namespace kq::content::needs_art {

struct Fit {
  FilePin bank;
  art::Hand right_hand;
};

struct Art {
  std::string schema;
  std::array<std::string, 2> clips;
  std::uint16_t ticks = 0;
  FilePin cup;
  std::map<std::string, Fit> fits;
};

}  // namespace kq::content::needs_art

namespace kq::content {

class EmbeddedDocuments;

Result<needs_art::Art> read_needs_art(std::string_view text);
Result<needs_art::Art> needs_art_from_value(const json::Value& value);
void serialize_needs_art(std::string& out, const needs_art::Art& art);
json::Value needs_art_to_value(const needs_art::Art& art);

// The section's own rules and its drink length against the needs document: "needs art
// contract", or the needs document's own load error. Without `documents`, the program's.
Status check_needs_art(const needs_art::Art& art, std::string_view body_fit);
Status check_needs_art(const needs_art::Art& art, std::string_view body_fit,
                       EmbeddedDocuments& documents);

}  // namespace kq::content

template <>
struct kq::json::Fields<kq::content::needs_art::Fit> {
  using T = kq::content::needs_art::Fit;
  static constexpr std::string_view name = "Fit";
  static constexpr auto list = FieldList{field("bank", &T::bank), field("right_hand", &T::right_hand)};
};

template <>
struct kq::json::Fields<kq::content::needs_art::Art> {
  using T = kq::content::needs_art::Art;
  static constexpr std::string_view name = "Art";
  static constexpr auto list =
      FieldList{field("schema", &T::schema), field("clips", &T::clips), field("ticks", &T::ticks),
                 field("cup", &T::cup), field("fits", &T::fits)};
};
