// What the expedition era leaves in the content set: its scene's physical record, the warden's
// appearance and dialogue, the private definitions when they were read, and the digest of the
// scene it extends. Its own era digest and physical digest are the part's identity and pin.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "kq/base/sha256.h"
#include "kq/content/expedition/expedition_appearance.h"
#include "kq/content/expedition/expedition_definitions.h"
#include "kq/content/expedition/gate_dialogue.h"
#include "kq/content/world/physical.h"

namespace kq::content::expedition {

struct Contract {
  std::filesystem::path root;  // the canonical directory of the era document
  Physical physical;           // a copy of the expedition presentation's physical record
  Appearance appearance;
  Dialogue dialogue;
  // Present only when the era was read with the private-payload flag: the checked definitions
  // and their document exactly as read.
  std::optional<Definitions> definitions;
  std::optional<std::string> definitions_bytes;
  Digest predecessor_digest{};  // the era digest of the set the expedition extended
};

}  // namespace kq::content::expedition
