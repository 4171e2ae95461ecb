/*
 * Checks a hearths document against its own rules, against the goods registry and against the
 * values already released. check_hearths runs from cheap to costly: size, parse, document fields,
 * row counts and hearth rows, and only then does it ask for the registry that recipe_holds needs.
 * The released values are compared last, so a malformed document gets the more basic error first.
 * Later hearths and recipes may be added, but the first hearth's position and facing, the first
 * three recipes and the contact rule stay fixed.
 */
#include "kq/content/stations/hearths.h"

#include <algorithm>
#include <set>

#include "kq/content/chain/embedded_documents.h"
#include "kq/content/chain/producer_pin.h"
#include "kq/content/chain/text_rules.h"
#include "kq/content/seats/seats.h"
#include "kq/content/stations/hearths_document.h"

namespace kq::content {

namespace {

using hearths::Amount;
using hearths::Recipe;

// The input and output are good definition numbers, compared with a recipe's amounts in
// matches_released.
struct ReleasedRecipe {
  std::string_view semantic_id;
  std::uint16_t input;
  std::uint16_t output;
};
// The released recipes: one of each good in, one out, in five seconds, known by default.
constexpr std::array<ReleasedRecipe, 3> kReleasedRecipes = {{
    {"recipe.dish.roast_hare", 5, 7},
    {"recipe.dish.grilled_trout", 10, 11},
    {"recipe.dish.boiled_cabbage", 13, 14},
}};



bool any_coordinate_out_of_range(const std::array<std::int32_t, 3>& p) {
  // Comparing with both limits avoids taking an absolute value, which would overflow for
  // -2147483648.
  return std::ranges::any_of(p, [](std::int32_t v) { return v < -1000000 || v > 1000000; });
}

bool hearth_holds(const hearths::Hearth& h, std::size_t position) {
  return h.id == position && is_content_id(h.source_id) && is_printable(h.placement_id, 96) &&
         is_printable(h.label, 32) && !any_coordinate_out_of_range(h.point) &&
         !any_coordinate_out_of_range(h.approach) && is_unit_facing(h.facing_millionths);
}

// The caller passes the same `seen` set for every row, which is how a semantic id used by an
// earlier recipe is caught.
bool recipe_holds(const Recipe& r, std::size_t position, std::set<std::string>& seen, const GoodsRegistry& goods) {
  if (r.id != position || !is_content_id(r.semantic_id) || !seen.insert(r.semantic_id).second ||
      !is_printable(r.label, 32)) {
    return false;
  }
  const Good* in = goods.by_definition(r.input.definition);
  if (!in || !in->food || r.input.quantity != 1 || r.output.quantity != 1) return false;
  const Good* out = goods.by_definition(r.output.definition);
  // The input must have no eat_ticks and the output must have them. An output can therefore never
  // serve as another recipe's input, so recipes do not chain.
  if (!out || !out->food || in->food->eat_ticks) return false;
  const auto& origins = out->food->origin_bases;
  if (!out->food->eat_ticks || std::ranges::find(origins, 3) == origins.end()) return false;
  return r.input.definition != r.output.definition && r.seconds >= 1 && r.seconds <= 600 && r.known_by_default;
}

// The label is left out of the comparison, so a released recipe may be renamed. `index` counts
// from 0 and must be below the size of kReleasedRecipes.
bool matches_released(const Recipe& r, std::size_t index) {
  const ReleasedRecipe& kept = kReleasedRecipes[index];
  return r.id == index + 1 && r.semantic_id == kept.semantic_id && r.input == Amount{kept.input, 1} &&
         r.output == Amount{kept.output, 1} && r.seconds == 5 && r.known_by_default;
}

}  // namespace

std::string_view compiled_hearths_text() {
  return {reinterpret_cast<const char*>(kHearthsDocument), sizeof kHearthsDocument};
}

Result<Hearths> check_hearths(std::string_view text, EmbeddedDocuments& documents) {
  if (text.size() > kHearthsBound) return fail("hearths bound");
  Hearths doc = KQ_TRY(json::read<Hearths>(text));
  if (doc.schema != "velquor.v4.hearths/1") return fail("hearths schema");
  const hearths::Producer& p = doc.producer;
  if (!producer_texts_hold(p.repository, p.commit, p.path, p.sha256)) return fail("hearths producer pin");
  const auto in_range = [](std::int32_t v, std::int32_t most) { return v >= 1 && v <= most; };
  // These wide ranges are a first sieve; the exact values are required further down. A contact
  // radius of 4001 fails here, while 4000 passes here and fails there.
  if (!in_range(doc.contact_radius_mm, 4000) || !in_range(doc.floor_tolerance_mm, 4000) ||
      !in_range(doc.reference_height_mm, 4000) || !in_range(doc.reach_mm, 4000) ||
      !in_range(doc.vertical_tolerance_mm, 4000) || !in_range(doc.minimum_facing_milli, 1000)) {
    return fail("hearths contact rule");
  }
  if (doc.hearths.empty() || doc.hearths.size() > 8 || doc.recipes.empty() || doc.recipes.size() > 16) {
    return fail("hearths row count");
  }
  for (std::size_t i = 0; i < doc.hearths.size(); ++i) {
    if (!hearth_holds(doc.hearths[i], i + 1)) return fail("hearth " + std::to_string(doc.hearths[i].id) + " contact");
  }
  // A registry that cannot be loaded returns its own error, not a hearths one.
  const GoodsRegistry* goods = KQ_TRY(documents.goods_registry());
  std::set<std::string> seen;
  for (std::size_t i = 0; i < doc.recipes.size(); ++i) {
    if (!recipe_holds(doc.recipes[i], i + 1, seen, *goods)) {
      return fail("recipe " + std::to_string(doc.recipes[i].id) + " rows");
    }
  }
  // Each pair is compared once, at most 120 pairs for 16 recipes. A fourth recipe from good 5 to
  // good 11 passes its own row check but fails here, as recipe 1 already uses good 5. Two recipes
  // may share an output.
  for (std::size_t i = 0; i < doc.recipes.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (doc.recipes[i].input.definition == doc.recipes[j].input.definition) return fail("recipes share an input");
    }
  }
  // Both bounds are needed: a document with fewer than three recipes is accepted as long as those
  // it has match.
  for (std::size_t i = 0; i < kReleasedRecipes.size() && i < doc.recipes.size(); ++i) {
    if (!matches_released(doc.recipes[i], i)) return fail("hearths changed the released recipe " + std::to_string(i + 1));
  }
  // The row count check above guarantees that there is a first hearth. Its label, source id and
  // placement id are not compared, so these may change.
  const hearths::Hearth& first = doc.hearths.front();
  if (first.id != 1 || first.point != std::array<std::int32_t, 3>{11932, 8178, 42880} ||
      first.approach != std::array<std::int32_t, 3>{11787, 7494, 42000} ||
      first.facing_millionths != std::array<std::int32_t, 2>{207380, 978261}) {
    return fail("hearths changed the released hearth 1");
  }
  if (doc.contact_radius_mm != 200 || doc.floor_tolerance_mm != 25 || doc.reference_height_mm != 1050 ||
      doc.reach_mm != 1050 || doc.vertical_tolerance_mm != 250 || doc.minimum_facing_milli != 500) {
    return fail("hearths changed the released contact rule");
  }
  return doc;
}

}  // namespace kq::content
