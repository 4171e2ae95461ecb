/*
 * Converts the fields art section between JSON text, JSON value and struct, and checks a struct
 * against its own rules and against the fields document. The check goes from clip lengths to the
 * windows measured in them, then to models, crops and plots, then to the document, and ends with
 * the hands of each fit. The order matters, because later steps look up clips whose presence
 * earlier ones have proved. Every refusal carries the same text.
 */
#include "kq/content/art/fields_art.h"

#include "kq/content/art/art_value.h"
#include "kq/content/chain/embedded_documents.h"

namespace kq::content {

Result<fields_art::Art> read_fields_art(std::string_view text) { return json::read<fields_art::Art>(text); }

Result<fields_art::Art> fields_art_from_value(const json::Value& value) { return art::from_value<fields_art::Art>(value); }

void serialize_fields_art(std::string& out, const fields_art::Art& section) { json::append(out, section); }

json::Value fields_art_to_value(const fields_art::Art& section) { return art::to_value(section); }

}  // namespace kq::content

namespace kq::content {

namespace {

constexpr std::string_view kWater = "WaterCrop";
constexpr std::string_view kPick = "PickCrop";

// Gives 0 for a clip without an entry, but check_fields_art has required both clips before this
// runs.
std::uint64_t ticks_of(const fields_art::Art& art, std::string_view clip) {
  const auto it = art.ticks.find(std::string(clip));
  return it == art.ticks.end() ? 0 : it->second;
}

// The same plots in the same order, one crop entry per crop of the document, and the clip
// lengths of every crop. A document that does not load is not held against the art: the build
// proves that the compiled-in one loads.
bool agrees_with_fields(const fields_art::Art& art, EmbeddedDocuments& documents) {
  const auto loaded = documents.fields();
  if (!loaded) return true;
  const fields::Fields& document = **loaded;
  // Sizes come first so that index i is valid in both lists.
  if (art.plots.size() != document.plots.size()) return false;
  for (std::size_t i = 0; i < art.plots.size(); ++i) {
    const auto& plot = art.plots[i];
    const auto& expected = document.plots[i];
    if (plot.id != expected.id || plot.crop != expected.crop ||
        plot.placement != expected.placement_id) {
      return false;
    }
  }
  if (art.crops.size() != document.crops.size()) return false;
  for (const auto& crop : document.crops) {
    if (!art.crops.contains(crop.semantic_id)) return false;
  }
  // The art has one length per clip, not per crop, so all crops of the document must share the
  // same two lengths.
  for (const auto& crop : document.crops) {
    if (crop.water_ticks != ticks_of(art, kWater) || crop.pick_ticks != ticks_of(art, kPick)) {
      return false;
    }
  }
  return true;
}

}  // namespace

Status check_fields_art(const fields_art::Art& art, std::string_view body_fit) {
  return check_fields_art(art, body_fit, embedded_documents());
}

Status check_fields_art(const fields_art::Art& art, std::string_view body_fit,
                        EmbeddedDocuments& documents) {
  const auto broken = [] { return fail("fields art contract"); };
  if (art.schema != "velquor.v4.fields-art/1") return broken();
  if (art.clips != std::vector<std::string>{std::string(kWater), std::string(kPick)}) return broken();
  // Must come before the at calls below, which throw when a clip is absent.
  if (!art::has_exactly_keys(art.ticks, {kPick, kWater})) return broken();
  for (const auto& [clip, length] : art.ticks) {
    if (length < 1 || length > 600) return broken();
  }
  if (!art::has_exactly_keys(art.drawn, {kPick, kWater})) return broken();
  const std::uint32_t water = art.ticks.at(std::string(kWater));
  const std::uint32_t pick = art.ticks.at(std::string(kPick));
  if (art.drawn.at(std::string(kWater)) != fields_art::Window{0, water}) return broken();
  // art.pick and art.stow are ticks within the PickCrop clip, while the local pick is that clip's
  // length. With a length of 40, a pick of 12 and a stow of 30 pass if the drawn window is {12,
  // 30}; a stow of 41 is refused.
  if (art.drawn.at(std::string(kPick)) != fields_art::Window{art.pick, art.stow}) return broken();
  if (art.pick == 0 || art.pick >= art.stow) return broken();
  if (art.stow > pick) return broken();
  if (art.pours.empty()) return broken();
  // A pour must last at least one tick and may end exactly at the end of WaterCrop, but not later.
  for (const auto& [start, end] : art.pours) {
    if (start >= end || end > water) return broken();
  }
  // Only the middle value may differ from zero, and it has to: 1 to 200.
  const auto [socket_x, socket_h, socket_z] = art.crop_socket_mm;
  if (socket_x != 0 || socket_z != 0 || socket_h < 1 || socket_h > 200) return broken();
  if (art.plot_asset != "furlong:crop_plot") return broken();
  if (!art.models.contains("plot_soaked") || !art.models.contains("watering_can")) return broken();
  if (art.crops.empty()) return broken();
  for (const auto& [id, crop] : art.crops) {
    for (const auto& stage : crop.stages) {
      if (!art.models.contains(stage)) return broken();
    }
    if (!art.models.contains(crop.held)) return broken();
  }
  if (art.plots.empty() || art.plots.size() > 16) return broken();
  for (std::size_t i = 0; i < art.plots.size(); ++i) {
    // Plots are numbered from 1 in list order, so a gap, a repeat or a swap is refused.
    if (art.plots[i].id != i + 1 || !art.crops.contains(art.plots[i].crop)) return broken();
  }
  if (art.fits.empty() || art.fits.size() > 4) return broken();
  if (!agrees_with_fields(art, documents)) return broken();
  if (!art.fits.contains(std::string(body_fit))) return broken();
  // Fits for other bodies are held to the same rule as the one for body_fit.
  for (const auto& [name, fit] : art.fits) {
    if (!art::has_exactly_keys(fit.in_right_hand, {"held_cabbage", "held_carrot", "watering_can"})) {
      return broken();
    }
    for (const auto& [item, hand] : fit.in_right_hand) {
      if (!art::is_unit_hand(hand, "hand.R")) return broken();
    }
  }
  return ok();
}

}  // namespace kq::content
