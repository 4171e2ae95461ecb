// The presentation file of a scene era: a whole content manifest whose keys stand in the
// document's own object, beside one more key, `doors`, the pin of the scene's doors document.
#pragma once

#include <string_view>

#include "kq/base/error.h"
#include "kq/content/chain/file_pin.h"
#include "kq/content/manifest/content_manifest.h"

namespace kq::content {

struct Presentation {
  Manifest manifest;
  FilePin doors;
};

// One pass over the object: `doors` is read at once, every other member is checked as a JSON
// value and held as its bytes; the manifest is then read from the held members in document
// order, by the rules of reading its text, and undeclared keys are dropped. There is no array
// form.
Result<Presentation> read_presentation(std::string_view bytes);
// read_presentation of a scene's presentation file that a walk reserved in its turn: the parse
// read ahead for exactly these bytes when there is one.
Result<Presentation> read_presentation_record(std::string_view bytes);

}  // namespace kq::content
