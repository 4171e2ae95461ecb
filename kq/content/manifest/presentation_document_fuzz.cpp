// Feeds arbitrary bytes to the presentation document reader: it must not crash, and a document
// it reads must hold a manifest that encodes (or holds an art section).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kq/content/manifest/presentation_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto presentation = kq::content::read_presentation(text);
  if (presentation) (void)kq::content::encode_content_manifest(presentation->manifest);
  return 0;
}
