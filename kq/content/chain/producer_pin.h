// The producer pin of a compiled-in content document: the asset pipeline's source file the
// document was produced from (its repository, commit and path, and its digest and length).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "kq/json/codec.h"

namespace kq::content {

struct Producer {
  std::string repository;
  std::string commit;
  std::string path;
  std::string sha256;
  std::uint64_t bytes = 0;
};

// The form of a producer pin's texts: `repository` 1 to 64 and `path` 1 to 128 printable bytes,
// `commit` 40 and `sha256` 64 lower-case hexadecimal characters.
bool producer_texts_hold(std::string_view repository, std::string_view commit, std::string_view path,
                         std::string_view sha256);
// The same, and a length that is not 0.
bool producer_pin_holds(const Producer& pin);

}  // namespace kq::content

namespace kq::json {
template <>
struct Fields<content::Producer> {
  using T = content::Producer;
  static constexpr std::string_view name = "Producer";
  static constexpr auto list = FieldList{field("repository", &T::repository), field("commit", &T::commit),
                                          field("path", &T::path), field("sha256", &T::sha256),
                                          field("bytes", &T::bytes)};
};
}  // namespace kq::json
