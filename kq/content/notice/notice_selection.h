// When the compiled-in notice catalogue applies to an admitted content set: the eras it is made
// for select it (and its bytes must be the pinned ones), and a later scene keeps it when the
// notice board of the pinned scene still stands unchanged.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "kq/base/error.h"
#include "kq/content/chain/content_set.h"
#include "kq/content/notice/notice_catalogue.h"

namespace kq::content {

// The catalogue text, its pinned SHA-256 and the era identities that select it (64 lower-case
// hexadecimal characters each, in the order they are compared).
struct NoticeSources {
  std::string_view text;
  std::string_view pin;
  std::span<const std::string_view> selectable;
  NoticePins pins = compiled_notice_pins();
};
// The program's: the compiled-in catalogue and the identities of the reference content.
NoticeSources compiled_notice_sources();

// The SHA-256 of the catalogue text when `identity` selects it, else 32 zero bytes.
Digest selected_notice_digest(const Identity& identity, const NoticeSources& sources = compiled_notice_sources());

// Nothing when `identity` selects no catalogue; the checked catalogue when it does.
Result<std::optional<notice::Catalogue>> load_selected_notice_catalogue(
    const Identity& identity, const NoticeSources& sources = compiled_notice_sources());

// Whether the notice board of the scene the catalogue pins still stands unchanged in the set's
// current scene, although the set's identity is no longer that scene's: after traversal eras,
// their records lead back to the expedition and the board's solids are kept; without them, the
// expedition extends the recovery scene the catalogue pins and keeps its rows. `pins` names that
// scene (the expedition's predecessor).
bool check_notice_selection_digest(const ContentSet& set, const NoticePins& pins = compiled_notice_pins());

}  // namespace kq::content
