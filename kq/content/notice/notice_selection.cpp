#include "kq/content/notice/notice_selection.h"

#include <algorithm>

#include "kq/base/sha256.h"
#include "kq/content/chain/content_digest.h"

namespace kq::content {

namespace {

// The era identities of the reference content that carry the notice: the expedition's
// predecessor and its own identity, one further era, and the eight traversal identity rows.
// Each comes with the era that the reference pack gains; until then none is selectable.
constexpr std::span<const std::string_view> kSelectableNoticeIdentities{};

}  // namespace

NoticeSources compiled_notice_sources() {
  return {compiled_notice_catalogue_text(), compiled_notice_catalogue_pin(), kSelectableNoticeIdentities};
}

Digest selected_notice_digest(const Identity& identity, const NoticeSources& sources) {
  const std::string text = hex_text(identity);
  if (std::ranges::find(sources.selectable, std::string_view(text)) == sources.selectable.end()) return Digest{};
  return sha256_digest(as_bytes(sources.text));
}

Result<std::optional<notice::Catalogue>> load_selected_notice_catalogue(const Identity& identity,
                                                                        const NoticeSources& sources) {
  if (selected_notice_digest(identity, sources) == Digest{}) return std::nullopt;
  if (hex_text(sha256_digest(as_bytes(sources.text))) != sources.pin) return fail("selected notice bytes differ");
  return KQ_TRY(load_notice_catalogue(sources.text, sources.pins));
}

bool check_notice_selection_digest(const ContentSet& set) {
  if (!set.workday) return false;
  const auto ancestor = find_loaded_ancestor(*set.workday, set.current_identity);
  if (!ancestor) return false;
  if (!set.workday->expedition_part) return false;
  // The rest compares the set's scene with the expedition's contract (its predecessor, its
  // physical record's identity and solids) and with the recovery scene's physical record; the
  // content set holds none of them until the expedition and recovery eras are admitted, so no
  // set can pass this test yet.
  return false;
}

}  // namespace kq::content
