// Feeds arbitrary bytes to the content manifest reader. Besides not crashing, every manifest
// read must write to bytes that read again to a manifest writing the same bytes (unless a float
// was not finite, which writes as null and no longer reads), and the art checks judge whatever
// sections it holds without a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kq/content/manifest/content_manifest.h"

namespace {

void check_art_sections(const kq::content::Manifest& m) {
  using namespace kq::content;
  if (m.bow) (void)check_bow_art(*m.bow, m.fit);
  if (m.rest) (void)check_rest_art(*m.rest, m.fit);
  if (m.fishing) (void)check_fishing_art(*m.fishing, m.fit);
  if (m.fields) (void)check_fields_art(*m.fields, m.fit);
  if (m.jory) (void)check_jory_art(*m.jory, m.fit);
  if (m.needs) (void)check_needs_art(*m.needs, m.fit);
  if (m.tabletop) (void)check_tabletop_art(*m.tabletop, m);
  if (m.books) (void)check_books_art(*m.books, m.fit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto manifest = kq::content::read_content_manifest(text);
  if (!manifest) return 0;
  const auto encoded = kq::content::encode_content_manifest(*manifest);
  if (!encoded) return 0;
  (void)kq::content::manifest_to_value(*manifest);
  check_art_sections(*manifest);
  const auto again = kq::content::read_content_manifest(*encoded);
  if (!again) {
    if (encoded->find("null") == std::string::npos) std::abort();
    return 0;
  }
  if (*kq::content::encode_content_manifest(*again) != *encoded) std::abort();
  return 0;
}
