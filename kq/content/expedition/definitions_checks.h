// The expedition definitions held to the one content the program knows: the warden's duty,
// body, approach and interaction, the Last Green arrival, and the compiled-in progress copy
// agreeing with the notice catalogue.
#pragma once

#include <string_view>

#include "kq/base/error.h"
#include "kq/content/chain/embedded_documents.h"
#include "kq/content/expedition/expedition_definitions.h"
#include "kq/content/expedition/expedition_pins.h"
#include "kq/content/expedition/last_green_copy.h"
#include "kq/content/notice/notice_catalogue.h"

namespace kq::content::expedition {

// The compiled-in texts the checks read, and the pins they compare with.
struct DefinitionsSources {
  Pins pins = compiled_expedition_pins();
  std::string_view progress_copy = compiled_progress_copy_text();
  std::string_view notice_catalogue = compiled_notice_catalogue_text();
  NoticePins notice_pins = compiled_notice_pins();
};

// "selected Oren duty/contact contract" for a definitions or guard value; then the arrival's
// and the progress copy's own checks. The realm calendar comes from `documents`.
Status check_expedition_definitions(const Definitions& definitions, EmbeddedDocuments& documents,
                                    const DefinitionsSources& sources = {});
Status check_expedition_definitions(const Definitions& definitions);

// "selected Last Green arrival contract" for any value of the arrival.
Status check_last_green_arrival(const Arrival& arrival, EmbeddedDocuments& documents);

// Reads the progress copy and the notice catalogue and requires their texts to agree ("selected
// Last Green public copy"); gives the copy.
Result<ProgressCopy> check_last_green_copy(const DefinitionsSources& sources = {});

}  // namespace kq::content::expedition
