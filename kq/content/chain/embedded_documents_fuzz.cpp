// Feeds arbitrary text to the loaders of the compiled-in documents. The first byte chooses the
// document (the registry's ten, then the notice catalogue); the rest is its text, while every
// other document of the registry keeps its compiled-in text, so a document's checks against its
// neighbours are reached. Besides not crashing, a document keeps the outcome of its first load:
// a second access gives the same record or the same error text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kq/content/chain/embedded_documents.h"
#include "kq/content/notice/notice_catalogue.h"

namespace {

using kq::content::EmbeddedDocuments;
using kq::content::EmbeddedTexts;

template <class Access>
void load_twice(Access access) {
  const auto first = access();
  const auto second = access();
  if (first.has_value() != second.has_value()) std::abort();
  if (first && *first != *second) std::abort();
  if (!first && first.error().text() != second.error().text()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const unsigned selector = data[0] % 11;
  if (selector == 10) {
    (void)kq::content::load_notice_catalogue(text);
    return 0;
  }
  static constexpr std::string_view EmbeddedTexts::*kMembers[] = {
      &EmbeddedTexts::calendar,      &EmbeddedTexts::goods,  &EmbeddedTexts::roster,
      &EmbeddedTexts::outfitter,     &EmbeddedTexts::service_hours, &EmbeddedTexts::seats,
      &EmbeddedTexts::tables,        &EmbeddedTexts::needs,  &EmbeddedTexts::hearths,
      &EmbeddedTexts::fields};
  EmbeddedTexts texts = EmbeddedDocuments::compiled_texts();
  texts.*kMembers[selector] = text;
  EmbeddedDocuments documents(texts);
  switch (selector) {
    case 0: load_twice([&] { return documents.calendar(); }); break;
    case 1: load_twice([&] { return documents.goods_registry(); }); break;
    case 2: load_twice([&] { return documents.roster(); }); break;
    case 3: load_twice([&] { return documents.outfitter(); }); break;
    case 4: load_twice([&] { return documents.service_hours(); }); break;
    case 5: load_twice([&] { return documents.seats(); }); break;
    case 6: load_twice([&] { return documents.tables(); }); break;
    case 7: load_twice([&] { return documents.needs(); }); break;
    case 8: load_twice([&] { return documents.hearths(); }); break;
    default: load_twice([&] { return documents.fields(); }); break;
  }
  return 0;
}
