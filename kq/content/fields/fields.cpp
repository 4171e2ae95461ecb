/*
 * Reads the fields document and admits it only if its fixed values, crops and plots all hold.
 * check_fields runs the size bound before parsing and the document's own constants and row counts
 * before it fetches the goods registry and hearths. Crops are then checked against those two, and
 * plots against the crops and the document's reach and height, so the plot checks rely on the
 * earlier ones having passed.
 */
#include "kq/content/fields/fields.h"

#include <algorithm>

#include "kq/content/chain/embedded_documents.h"
#include "kq/content/chain/text_rules.h"
#include "kq/content/fields/fields_document.h"
#include "kq/content/seats/seats.h"

namespace kq::content {

namespace {

using fields::Crop;
using fields::Plot;



bool any_coordinate_out_of_range(const std::array<std::int32_t, 3>& p) {
  return std::ranges::any_of(p, [](std::int32_t v) { return v < -1000000 || v > 1000000; });
}

// The position counts from 1 and must equal the id, so ids run 1, 2, 3 without gaps. Only earlier
// crops are searched for duplicates, which covers every pair once all crops have been visited.
bool crop_holds(const Crop& c, std::size_t position, std::span<const Crop> earlier, const GoodsRegistry& goods,
                const Hearths& hearths) {
  const Good* good = find_good(goods, c.produce);
  // A good that is not food or not held in the pack is treated like an unknown one, and the test
  // of good below refuses both.
  if (good && (!good->food || good->custody != Custody::pack)) good = nullptr;
  if (c.id != position || !is_content_id(c.semantic_id)) return false;
  for (const Crop& e : earlier) {
    if (e.semantic_id == c.semantic_id || e.produce == c.produce) return false;
  }
  if (!is_printable(c.label, 16) || !good) return false;
  const auto& origins = good->food->origin_bases;
  if (std::ranges::find(origins, 5) == origins.end()) return false;
  // The produce must have a use: it can be eaten as it is, or some hearth recipe takes it as
  // input.
  const bool eaten_or_cooked =
      good->food->eat_ticks || std::ranges::any_of(hearths.recipes, [&](const hearths::Recipe& r) {
        return r.input.definition == good->definition;
      });
  return eaten_or_cooked && c.yield >= 1 && c.yield <= good->stack_limit && c.stage_ticks >= 1 && c.waterings == 2 &&
         c.water_ticks >= 1 && c.water_ticks <= 65535 && c.pick_ticks >= 1 && c.pick_ticks <= 65535;
}

// Ties a plot's point to its approach: walking reach_mm along the facing must land on the point,
// and the height must match too.
bool plot_holds(const Plot& p, std::size_t position, const fields::Fields& doc) {
  const auto front = plot_front_point(p, {p.facing_millionths[0], p.facing_millionths[1]}, p.reach_mm);
  if (p.id != position || !is_content_id(p.source_id)) return false;
  if (std::ranges::none_of(doc.crops, [&](const Crop& c) { return c.semantic_id == p.crop; })) return false;
  if (!is_printable(p.placement_id, 128)) return false;
  // Visits the plots before this one: for position 3 that is indexes 0 and 1.
  for (std::size_t i = 0; i + 1 < position; ++i) {
    if (doc.plots[i].placement_id == p.placement_id || doc.plots[i].source_id == p.source_id) return false;
  }
  if (any_coordinate_out_of_range(p.point) || any_coordinate_out_of_range(p.approach)) return false;
  if (!is_unit_facing(p.facing_millionths) || p.reach_mm < 1 || p.reach_mm > doc.reach_mm) return false;
  for (int axis = 0; axis < 2; ++axis) {
    // One millimetre of slack per horizontal axis: with a front of 742, a point at 741 to 743
    // passes.
    const std::int64_t off = std::int64_t{p.point[axis]} - front[axis];
    if (off < -1 || off > 1) return false;
  }
  // The height has no slack: with the reference height of 1050, an approach at 200 needs a point
  // at exactly 1250.
  return std::int64_t{p.point[2]} == std::int64_t{p.approach[2]} + doc.reference_height_mm &&
         (p.cell == 1 || p.cell == 2);
}

}  // namespace

std::string_view compiled_fields_text() {
  return {reinterpret_cast<const char*>(kFieldsDocument), sizeof kFieldsDocument};
}

std::array<std::int64_t, 2> plot_front_point(const Plot& plot, std::array<std::int64_t, 2> facing, std::int64_t reach) {
  std::array<std::int64_t, 2> front{};
  for (int axis = 0; axis < 2; ++axis) {
    const std::int64_t f = facing[axis];
    // The facing and the reach are 32-bit fields widened, so their product fits 64 bits.
    const std::int64_t p = f * reach + (f > 0 ? 500000 : f < 0 ? -500000 : 0);
    // Division truncates toward zero, so the half added above with the sign of f does the
    // rounding. A facing of 707107 with reach 1050 gives 742462350, then 742962350, then 742; the
    // negated facing gives -742.
    front[axis] = plot.approach[axis] + p / 1000000;
  }
  return front;
}

Result<fields::Fields> read_fields(std::string_view text) { return json::read<fields::Fields>(text); }

Result<fields::Fields> check_fields(std::string_view text, EmbeddedDocuments& documents) {
  // Tested on the raw text, so an oversized document is never parsed.
  if (text.size() > kFieldsBound) return fail("fields bound");
  fields::Fields doc = KQ_TRY(read_fields(text));
  if (doc.schema != "velquor.v4.fields/1") return fail("fields schema");
  if (!producer_pin_holds(doc.producer)) return fail("fields producer pin");
  if (doc.event != 50) return fail("fields event");
  if (doc.contact_radius_mm != 200 || doc.floor_tolerance_mm != 25 || doc.reference_height_mm != 1050 ||
      doc.reach_mm != 1050 || doc.vertical_tolerance_mm != 250 || doc.minimum_facing_milli != 500) {
    return fail("fields contact rule");
  }
  if (doc.crops.empty() || doc.crops.size() > 4 || doc.plots.empty() || doc.plots.size() > 16) {
    return fail("fields row count");
  }
  const GoodsRegistry* goods = KQ_TRY(documents.goods_registry());
  const Hearths* hearths = KQ_TRY(documents.hearths());
  for (std::size_t i = 0; i < doc.crops.size(); ++i) {
    if (!crop_holds(doc.crops[i], i + 1, std::span(doc.crops).first(i), *goods, *hearths)) {
      // Reports the id written in the document, not the position: a first crop with id 7 is named
      // as crop 7.
      return fail("fields crop " + std::to_string(doc.crops[i].id));
    }
  }
  for (std::size_t i = 0; i < doc.plots.size(); ++i) {
    if (!plot_holds(doc.plots[i], i + 1, doc)) return fail("fields plot " + std::to_string(doc.plots[i].id) + " contact");
  }
  return doc;
}

}  // namespace kq::content
