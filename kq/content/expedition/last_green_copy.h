// The Last Green progress copy: the public texts of the progress step that reaching the Last
// Green milestone grants (its key, title and hints) and of the step after it. One document
// compiled into the program; its texts must agree with the notice catalogue's copy.
#pragma once

#include <string>
#include <string_view>
#include <tuple>

#include "kq/base/error.h"
#include "kq/json/codec.h"

namespace kq::content::expedition {

inline constexpr std::string_view kProgressCopySchema = "velquor.v4.last-green-copy/1";

struct ProgressCopy {
  std::string schema;
  std::string source_contract_sha256;  // the expedition era's source contract pin
  std::string key;
  std::string title;
  std::string hint;
  std::string return_hint;
  std::string next_key;
  std::string next_title;
};

Result<ProgressCopy> read_progress_copy(std::string_view bytes);

// The compiled-in document's text.
std::string_view compiled_progress_copy_text();

}  // namespace kq::content::expedition

template <>
struct kq::json::Fields<kq::content::expedition::ProgressCopy> {
  using T = kq::content::expedition::ProgressCopy;
  static constexpr std::string_view name = "ProgressCopy";
  static constexpr auto list = FieldList{
      field("schema", &T::schema),         field("source_contract_sha256", &T::source_contract_sha256),
      field("key", &T::key),               field("title", &T::title),
      field("hint", &T::hint),             field("return_hint", &T::return_hint),
      field("next_key", &T::next_key),     field("next_title", &T::next_title)};
};
