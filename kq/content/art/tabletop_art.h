// The tabletop art section: the pinned chess art, the optional dominoes art and one reach bank
// per body model.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "kq/base/error.h"
#include "kq/content/chain/file_pin.h"
#include "kq/json/codec.h"
#include "kq/json/value.h"

namespace kq::content::tabletop_art {

struct Art {
  std::string schema;
  FilePin chess;
  std::optional<FilePin> dominoes;  // absent or null: none; left out when written
  FilePinMap reach;
};

}  // namespace kq::content::tabletop_art

namespace kq::content {

class EmbeddedDocuments;
struct Manifest;

Result<tabletop_art::Art> read_tabletop_art(std::string_view text);
Result<tabletop_art::Art> tabletop_art_from_value(const json::Value& value);
void serialize_tabletop_art(std::string& out, const tabletop_art::Art& art);
Result<json::Value> tabletop_art_to_value(const tabletop_art::Art& art);

// The released chess, dominoes and reach bank files, the scene's bare table asset and one
// placement of it per table of the tables document, in a manifest with a rest section:
// "tabletop art contract", "tabletop reach bank", "tabletop bare table asset", "tabletop bare
// table placement", or the tables document's own load error. Without `documents`, the program's.
Status check_tabletop_art(const tabletop_art::Art& art, const Manifest& manifest);
Status check_tabletop_art(const tabletop_art::Art& art, const Manifest& manifest,
                          EmbeddedDocuments& documents);

}  // namespace kq::content

template <>
struct kq::json::Fields<kq::content::tabletop_art::Art> {
  using T = kq::content::tabletop_art::Art;
  static constexpr std::string_view name = "Art";
  static constexpr auto list =
      FieldList{field("schema", &T::schema), field("chess", &T::chess),
                 field("dominoes", &T::dominoes).omit_when_empty(), field("reach", &T::reach)};
};
