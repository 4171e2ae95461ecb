// The books art section: the book, letter and quill clips, the pinned items and their nodes,
// the joints the nodes attach to, the letter's inked page and, per body model, the bank and the
// pose of each held node.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kq/base/error.h"
#include "kq/content/art/art_clip.h"
#include "kq/content/art/art_hand.h"
#include "kq/content/art/ink_page.h"
#include "kq/content/chain/file_pin.h"
#include "kq/json/codec.h"
#include "kq/json/value.h"

namespace kq::content::books_art {

struct Fit {
  FilePin bank;
  std::map<std::string, art::Hand> holds;
};

struct Art {
  std::string schema;
  std::vector<art::Clip> clips;
  FilePinMap items;
  std::map<std::string, std::vector<std::string>> nodes;
  std::map<std::string, std::string> joints;
  art::Ink ink;
  std::map<std::string, Fit> fits;
};

}  // namespace kq::content::books_art

namespace kq::content {

Result<books_art::Art> read_books_art(std::string_view text);
Result<books_art::Art> books_art_from_value(const json::Value& value);
void serialize_books_art(std::string& out, const books_art::Art& art);
json::Value books_art_to_value(const books_art::Art& art);

// The four clips, the released item files with their nodes and joints, the two fits with their
// released banks and held poses, and the letter's ink page: "books art contract", "books art
// items", "books art fits" or "books art ink", by the group of the first broken rule.
Status check_books_art(const books_art::Art& art, std::string_view body_fit);

}  // namespace kq::content

template <>
struct kq::json::Fields<kq::content::books_art::Fit> {
  using T = kq::content::books_art::Fit;
  static constexpr std::string_view name = "Fit";
  static constexpr auto list = FieldList{field("bank", &T::bank), field("holds", &T::holds)};
};

template <>
struct kq::json::Fields<kq::content::books_art::Art> {
  using T = kq::content::books_art::Art;
  static constexpr std::string_view name = "Art";
  static constexpr auto list =
      FieldList{field("schema", &T::schema), field("clips", &T::clips),
                 field("items", &T::items),   field("nodes", &T::nodes),
                 field("joints", &T::joints), field("ink", &T::ink), field("fits", &T::fits)};
};
