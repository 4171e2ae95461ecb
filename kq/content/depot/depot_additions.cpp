#include "kq/content/depot/depot_additions.h"

#include "kq/content/depot/depot_additions_document.h"

namespace kq::content::depot {

std::string_view compiled_depot_additions_text() {
  return {reinterpret_cast<const char*>(kDepotAdditionsDocument), sizeof kDepotAdditionsDocument};
}

Result<std::string> encode_depot_additions_json(const Additions& additions) {
  // The canonical writer of the records: declaration order, placements as the scene writes
  // them (absent members left out), shortest 32-bit floats.
  return json::write_canonical(additions);
}

Status load_depot_additions(const Additions& additions) {
  // The compiled-in document's encoding is the same on every load: it is made once.
  static const Result<std::string> compiled = []() -> Result<std::string> {
    return encode_depot_additions_json(KQ_TRY(json::read<Additions>(compiled_depot_additions_text())));
  }();
  const std::string pinned = KQ_TRY(encode_depot_additions_json(additions));
  if (pinned != KQ_TRY(compiled)) return fail("depot receiving geometry differs");
  return {};
}

}  // namespace kq::content::depot
