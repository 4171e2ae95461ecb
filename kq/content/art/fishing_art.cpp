/*
 * Reads and writes the fishing art section through the shared JSON codec and checks its rules. The
 * check runs from the section's fixed lists to its clip lengths, then the events, the float's drop
 * and the poses, and stops at the first broken rule. Every refusal carries the same text, so a
 * caller cannot tell from it which rule failed. The order matters, because later steps look up
 * clips and events whose presence earlier steps have shown.
 */
#include "kq/content/art/fishing_art.h"

#include <optional>

#include "kq/content/art/art_value.h"

namespace kq::content {

Result<fishing_art::Art> read_fishing_art(std::string_view text) { return json::read<fishing_art::Art>(text); }

Result<fishing_art::Art> fishing_art_from_value(const json::Value& value) { return art::from_value<fishing_art::Art>(value); }

void serialize_fishing_art(std::string& out, const fishing_art::Art& section) { json::append(out, section); }

json::Value fishing_art_to_value(const fishing_art::Art& section) { return art::to_value(section); }


namespace {

using TickMap = std::map<std::string, std::uint32_t>;

// A missing event comes back as an empty optional, so it leads to a refusal and not to an
// exception.
std::optional<std::uint32_t> tick(const TickMap& map, std::string_view key) {
  const auto it = map.find(std::string(key));
  if (it == map.end()) return std::nullopt;
  return it->second;
}

// `first` and then `second` are events of the clip, at most its length, `first` strictly
// before `second`.
bool events_ordered(const fishing_art::Art& art, std::string_view clip, std::string_view first,
                    std::string_view second) {
  // Both at() calls throw for an unknown clip, so the caller must first have checked the keys of
  // ticks and events.
  const TickMap& events = art.events.at(std::string(clip));
  const std::uint32_t length = art.ticks.at(std::string(clip));
  const auto a = tick(events, first);
  if (!a || *a > length) return false;
  const auto b = tick(events, second);
  if (!b || *b > length) return false;
  return true;
}

}  // namespace

Status check_fishing_art(const fishing_art::Art& art, std::string_view body_fit) {
  const auto broken = [] { return fail("fishing art contract"); };
  if (art.schema != "velquor.v4.fishing-art/1") return broken();
  // Comparing whole vectors fixes the order and the number of clips as well as their names.
  if (art.clips != std::vector<std::string>{"FishCast", "FishWait", "FishRetrieve"}) return broken();
  if (art.joints != std::vector<std::string>{"rod", "rod.float"}) return broken();
  if (!art::has_exactly_keys(art.ticks, {"FishCast", "FishRetrieve", "FishWait"})) return broken();
  for (const auto& [clip, length] : art.ticks) {
    if (length < 1 || length > 600) return broken();
  }
  if (!art::has_exactly_keys(art.events, {"FishCast", "FishRetrieve", "FishWait"})) return broken();
  if (!events_ordered(art, "FishCast", "release", "splash")) return broken();
  if (!events_ordered(art, "FishRetrieve", "clear_water", "landed")) return broken();
  const TickMap& cast = art.events.at("FishCast");
  // Strict order is decided here, as events_ordered tests just presence and the upper bound. With
  // a cast of 48 ticks, release 48 and splash 48 pass there and fail here. The at() calls rely on
  // that earlier test.
  if (!(cast.at("release") < cast.at("splash"))) return broken();
  const TickMap& retrieve = art.events.at("FishRetrieve");
  if (!(retrieve.at("clear_water") < retrieve.at("landed"))) return broken();
  if (art.float_drop_mm < 1 || art.float_drop_mm > 2000) return broken();
  if (art.fits.empty() || art.fits.size() > 4) return broken();
  if (!art.fits.contains(std::string(body_fit))) return broken();
  // Every fit must have a sound pose, not just the one for body_fit.
  for (const auto& [name, fit] : art.fits) {
    const auto& pose = fit.rod_in_right_hand;
    if (pose.joint != "hand.R" || !art::is_unit_pose(pose.translation_m, pose.rotation_xyzw)) {
      return broken();
    }
  }
  return ok();
}

}  // namespace kq::content
