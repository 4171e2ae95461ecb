// The expedition era step: the one expedition the program knows, which extends the scene of its
// predecessor east to the Last Green milestone, brings the day gate warden to the East Gate and
// the East Road notice to the board. The era document and every file it pins must be the pinned
// ones; the scene may only add to the predecessor's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/content/chain/content_set.h"
#include "kq/content/chain/file_pin.h"
#include "kq/content/expedition/definitions_checks.h"
#include "kq/content/expedition/expedition_pins.h"
#include "kq/content/notice/notice_catalogue.h"
#include "kq/content/workday_era/workday_doors.h"

namespace kq::content::expedition {

// What the step compares with and how it loads its predecessor. The program's are the
// compiled-in pins and documents and the era dispatcher.
struct EraSources {
  Pins pins = compiled_expedition_pins();
  DefinitionsSources definitions = {};
  std::string_view notice_catalogue = compiled_notice_catalogue_text();
  NoticePins notice_pins = compiled_notice_pins();
  std::function<Result<ContentSet>(const std::filesystem::path& root, const FilePin& pin,
                                   std::uint8_t depth, bool full_load)>
      load_predecessor;  // empty: the era dispatcher
  EmbeddedDocuments* documents = nullptr;  // nullptr: the program's registry
};

// The era step: gives the predecessor's set advanced to the expedition scene, with the
// expedition part and the compiled-in notice catalogue in its workday part.
Result<ContentSet> check_expedition_era(const std::filesystem::path& path, Bytes bytes, std::uint8_t depth,
                                        bool full_load);
Result<ContentSet> check_expedition_era(const std::filesystem::path& path, Bytes bytes, std::uint8_t depth,
                                        bool full_load, const EraSources& sources);

// Whether the scene `expedition` only adds to the scene of `predecessor` as the one expedition
// does: the retained placements, floors, solids, pins, doors and domain unchanged and the rest
// of the manifest and physical record untouched.
Status check_expedition_scene(const ContentSet& predecessor, const ContentSet& expedition,
                              const workday::Doors& doors, std::string_view predecessor_pin);

}  // namespace kq::content::expedition
