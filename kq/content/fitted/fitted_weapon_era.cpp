/*
 * Admits a fitted envelope in stages, each of which can end the step with an error: the envelope's
 * own bytes, the pins it names, the art and history files, the rules over the whole chain, then
 * the base below and the files the art pins. The base's content set is extended only after all of
 * these have passed, and is returned as the result. Both envelope versions share this path, since
 * their pins are first brought to one form. The closing ancestry check reads the links just added,
 * so it has to follow them.
 */
#include "kq/content/fitted/fitted_weapon_era.h"

#include "kq/base/sha256.h"
#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/fitted/fitted_art_check.h"
#include "kq/content/fitted/fitted_documents.h"
#include "kq/content/fitted/fitted_history.h"
#include "kq/content/workday_era/era_root.h"

namespace kq::content::fitted {

namespace {

// The pins of either envelope version that the step reserves.
struct EnvelopePins {
  FilePin base;
  FilePin art;
  std::optional<FilePin> history;
};

// Version 1 names its base `predecessor` and has no history, so from here on an empty `history` is
// what tells the two versions apart.
Result<EnvelopePins> read_envelope_pins(const json::Value& value) {
  if (is_era1_value(value)) {
    Era1 era = KQ_TRY(fitted_era1_from_value(value));
    return EnvelopePins{std::move(era.predecessor), std::move(era.art), std::nullopt};
  }
  Era2 era = KQ_TRY(fitted_era2_from_value(value));
  return EnvelopePins{std::move(era.base), std::move(era.art), std::move(era.history)};
}

}  // namespace

Result<ContentSet> check_fitted_weapon_era(const std::filesystem::path& path, Bytes bytes, std::uint8_t depth,
                                           bool full_load) {
  return check_fitted_weapon_era(path, std::move(bytes), depth, full_load, program_context());
}

Result<ContentSet> check_fitted_weapon_era(const std::filesystem::path& path, Bytes bytes, std::uint8_t depth,
                                           bool full_load, const Context& context, PredecessorWalk walk) {
  if (bytes.size() > kEnvelopeBound) return fail("fitted envelope byte bound");
  const std::filesystem::path root = KQ_TRY(canonical_parent(path, "fitted parent"));
  const EnvelopePins pins = KQ_TRY(read_envelope_pins(KQ_TRY(json::parse_fitted_json(as_text(bytes)))));
  KQ_TRY(check_stable_base_pin(pins.base, context));
  KQ_TRY(check_fitted_file_pin(pins.art));
  // The bound is held against the pinned length, so an art file pinned too long is refused before
  // it is read.
  if (pins.art.bytes > kArtBound) return fail("fitted art byte bound");
  const Bytes art = KQ_TRY(reserve_pinned_asset(root, pins.art));
  Bytes history;
  if (pins.history) {
    KQ_TRY(check_fitted_file_pin(*pins.history));
    if (pins.history->bytes > kHistoryPinBound) return fail("fitted history byte bound");
    history = KQ_TRY(reserve_pinned_asset(root, *pins.history));
  }
  // For version 1 `history` is still empty bytes here.
  FittedChain chain = KQ_TRY(check_fitted_history(bytes, history, art, context));

  // The base is judged by the bytes its pin reserved, one level deeper.
  ContentSet set = KQ_TRY(check_pinned_predecessor(root, pins.base, static_cast<std::uint8_t>(depth + 1), full_load, walk));
  const Identity stable_base = KQ_TRY(parse_identity_digest(context.stable_base_sha256));
  // The identity the walk arrives at must be the context's base as well, not only the digest
  // written in the pin.
  if (set.current_identity != stable_base) return fail("fitted loaded stable base");
  for (const FilePin* pin : fitted_art_pins(chain.art)) KQ_TRY(verify_pinned_asset(root, *pin));
  chain.art.pack_root = root;
  if (!set.workday) return fail("fitted workday absent");
  WorkdayPart& workday = *set.workday;
  // A content set has room for one fitted part, so a base that already holds one is refused, not
  // overwritten.
  if (workday.fitted_weapon_part) return fail("fitted base already has art");
  for (const Link& link : chain.links) {
    workday.admitted_links.push_back(link);
    workday.ancestry_links.push_back(link);
  }
  workday.fitted_weapon_part = FittedWeaponPart{.identity = chain.current, .base = stable_base, .art = std::move(chain.art)};
  set.current_identity = chain.current;
  const auto ancestor = find_loaded_ancestor(workday, set.current_identity);
  if (!ancestor || *ancestor != stable_base) return fail("fitted visual ancestry");
  return set;
}

}  // namespace kq::content::fitted
