/*
 * Turns the text of a goods document into a registry of checked rows, or into an error at the
 * first rule that fails. Loading goes from the size bound through the JSON reader, the schema and
 * the row count to a single pass over the rows. Each row is checked on its own terms first, then,
 * if its definition is in a fixed table, against the values held there. Rows are appended in
 * document order after their number is compared with their position, and that is what lets the
 * registry look up a definition by index.
 */
#include "kq/content/goods/goods_registry.h"

#include <algorithm>
#include <array>
#include <set>

#include "kq/content/chain/text_rules.h"
#include "kq/content/goods/goods_registry_document.h"

namespace kq::content {

namespace {

// The largest count of seconds that can be multiplied by 60 without overflowing 64 bits:
// 307445734561825860 * 60 is 18446744073709551600, just under 2^64.
constexpr std::uint64_t kLargestShelfSeconds = UINT64_MAX / 60;

// The rows that no document may change but for their labels: definitions 0 to 20 less 15.
struct RetainedFood {
  std::uint8_t grade;
  std::uint64_t shelf_seconds;
  std::uint32_t reserve_milliunits;
  std::uint32_t rate_milliunits_per_second;
  std::optional<std::uint64_t> eat_ticks;
  std::array<std::uint8_t, 2> origins;
  // Tells how many entries of `origins` count. A single-origin row such as {2} leaves the second
  // entry 0, and 0 is itself a valid origin base, so the padding can't be recognised by its value.
  std::size_t origin_count;
};
struct Retained {
  std::uint16_t definition;
  std::string_view semantic_id;
  Custody custody;
  std::uint32_t stack_limit;
  std::optional<std::uint32_t> depot;
  std::optional<RetainedFood> food;
};

constexpr auto kNone = std::nullopt;
constexpr std::uint32_t kCoinStack = 4294967295U;

// A row reads definition, id, custody, stack limit, depot limit, food: item.arrow stacks to 20,
// has a depot limit of 100 and no food. The array size is fixed at 20, so a new row needs a new
// size too.
const std::array<Retained, 20> kRetained = {{
    {0, "bracers", Custody::wrists, 1, 1, kNone},
    {1, "wrist_cuffs", Custody::wrists, 1, 1, kNone},
    {2, "item.coin", Custody::pack, kCoinStack, kNone, kNone},
    {3, "item.arrow", Custody::pack, 20, 100, kNone},
    {4, "crafted_greatsword_i", Custody::hands, 1, 1, kNone},
    {5, "ingredient.hare", Custody::pack, 20, kNone, RetainedFood{1, 172800, 180000, 500, kNone, {0, 1}, 2}},
    {6, "dish.sourdough_round", Custody::pack, 20, kNone, RetainedFood{2, 604800, 180000, 500, 180, {2}, 1}},
    {7, "dish.roast_hare", Custody::pack, 20, kNone, RetainedFood{1, 172800, 120000, 2000, 180, {3}, 1}},
    {8, "crafted_bow_i", Custody::hands, 1, 1, kNone},
    {9, "item.fishing_rod", Custody::pack, 1, 1, kNone},
    {10, "ingredient.trout", Custody::pack, 20, kNone, RetainedFood{1, 172800, 180000, 500, kNone, {4}, 1}},
    {11, "dish.grilled_trout", Custody::pack, 20, kNone, RetainedFood{1, 172800, 120000, 2000, 180, {3}, 1}},
    {12, "ingredient.carrot", Custody::pack, 20, kNone, RetainedFood{1, 518400, 40000, 1000, 180, {5}, 1}},
    {13, "ingredient.cabbage", Custody::pack, 20, kNone, RetainedFood{1, 518400, 180000, 500, kNone, {5}, 1}},
    {14, "dish.boiled_cabbage", Custody::pack, 20, kNone, RetainedFood{1, 172800, 120000, 2000, 180, {3}, 1}},
    {16, "crafted_great_axe_i", Custody::hands, 1, 1, kNone},
    {17, "crafted_maul_i", Custody::hands, 1, 1, kNone},
    {18, "knife_captain.fringed_hatchet", Custody::pack, 1, 1, kNone},
    {19, "knife_captain.ribbon_sash_belt", Custody::pack, 1, 1, kNone},
    {20, "knife_captain.purse_string_ring", Custody::pack, 1, 1, kNone},
}};

// Returns nullptr for 15 and for everything above 20; those rows have to pass the general rules
// only.
const Retained* retained_row(std::uint16_t definition) {
  for (const Retained& row : kRetained) {
    if (row.definition == definition) return &row;
  }
  return nullptr;
}

// Labels are left out of the comparison, which is what leaves a document free to reword them.
bool matches_retained(const Good& good, const Retained& kept) {
  if (good.semantic_id != kept.semantic_id || good.stack_limit != kept.stack_limit ||
      good.custody != kept.custody || good.depot != kept.depot ||
      good.food.has_value() != kept.food.has_value()) {
    return false;
  }
  // The presence of food was found equal above, so from here on both sides have it or neither
  // does.
  if (!good.food) return true;
  const goods::Food& food = *good.food;
  const RetainedFood& want = *kept.food;
  // Cuts the array down to its used part, so that {2} with a count of 1 compares equal to the list
  // [2] and not to [2, 0].
  const std::span<const std::uint8_t> origins(want.origins.data(), want.origin_count);
  return food.grade == want.grade && food.shelf_seconds == want.shelf_seconds &&
         food.reserve_milliunits == want.reserve_milliunits &&
         food.rate_milliunits_per_second == want.rate_milliunits_per_second &&
         food.eat_ticks == want.eat_ticks && std::ranges::equal(food.origin_bases, origins);
}


bool food_values_hold(const goods::Food& food) {
  if (food.grade != 1 && food.grade != 2) return false;
  if (food.shelf_seconds == 0 || food.shelf_seconds > kLargestShelfSeconds) return false;
  // The reserve must be a whole number of thousands: 180000 passes, 1500 fails.
  if (food.reserve_milliunits == 0 || food.reserve_milliunits % 1000 != 0) return false;
  if (food.rate_milliunits_per_second == 0) return false;
  // An absent value passes; a present one must lie in 1 to 65535.
  if (food.eat_ticks && (*food.eat_ticks == 0 || *food.eat_ticks > 65535)) return false;
  if (food.origin_bases.empty()) return false;
  for (std::size_t i = 0; i < food.origin_bases.size(); ++i) {
    if (food.origin_bases[i] > 15) return false;
    // Strictly ascending order rules out duplicates and leaves one spelling for each set: [0, 1]
    // passes, [0, 0] and [1, 0] fail.
    if (i > 0 && food.origin_bases[i - 1] >= food.origin_bases[i]) return false;
  }
  return true;
}

// The number is appended directly, so `text` has to end in a space.
std::unexpected<Error> row_failure(std::string_view text, std::uint16_t definition) {
  return fail(std::string(text) + std::to_string(definition));
}

// The depot limit a row gives: none for the text "none", or a whole number 1 to 2^32 - 1.
struct DepotLimit {
  bool valid = false;
  std::optional<std::uint32_t> limit;
};
DepotLimit depot_limit(const json::Value& depot) {
  // A text is settled here whatever it says: "none" is valid without a limit, "None" is invalid.
  if (const json::Text* text = depot.as_text()) return {*text == "none", std::nullopt};
  if (const std::uint64_t* n = depot.as_u64(); n && *n >= 1 && *n <= UINT32_MAX) {
    return {true, static_cast<std::uint32_t>(*n)};
  }
  return {};
}

}  // namespace

std::string_view compiled_goods_text() {
  // `sizeof` gives the length in bytes only because the document is an array; with a pointer it
  // would give the pointer's size.
  return {reinterpret_cast<const char*>(kGoodsRegistryDocument), sizeof kGoodsRegistryDocument};
}

// Scans in row order. The result points into the registry's own rows, so it must not outlive them.
const Good* find_good(const GoodsRegistry& registry, std::string_view semantic_id) {
  for (const Good& good : registry.rows()) {
    if (good.semantic_id == semantic_id) return &good;
  }
  return nullptr;
}

Result<GoodsRegistry> load_goods_registry(std::string_view text) {
  // Tested before parsing, so an oversized text never reaches the reader.
  if (text.size() > kGoodsRegistryBound) return fail("goods registry bound");
  goods::RawRegistry raw = KQ_TRY(json::read<goods::RawRegistry>(text));
  if (raw.schema != "velquor.v4.goods/1") return fail("goods registry schema");
  // Fifteen rows are enough, so a document may stop at definition 14; the retained rows 16 to 20
  // are compared only when present.
  if (raw.goods.size() < 15 || raw.goods.size() > 256) return fail("goods registry row count");

  std::vector<Good> rows;
  rows.reserve(raw.goods.size());
  // Holds copies of the ids, because the originals are moved out of the raw rows further down.
  std::set<std::string, std::less<>> seen;
  for (std::size_t p = 0; p < raw.goods.size(); ++p) {
    goods::RawGood& row = raw.goods[p];
    const std::uint16_t d = row.definition;
    // The error names the number written in the row, not its position: a 3 at position 2 reports
    // 3.
    if (row.definition != p) return row_failure("goods registry duplicate or renumbered definition ", d);
    if (!is_content_id(row.semantic_id) || seen.contains(row.semantic_id)) {
      return row_failure("goods registry semantic id of definition ", d);
    }
    seen.insert(row.semantic_id);
    if (!is_printable(row.label, 48) || !is_printable(row.short_label, 8)) {
      return row_failure("goods registry label of definition ", d);
    }
    if (!row.depot) return row_failure("goods registry row without depot: definition ", d);
    const DepotLimit depot = depot_limit(*row.depot);
    if (!depot.valid) return row_failure("goods registry depot limit of definition ", d);
    if (row.stack_limit == 0) return row_failure("goods registry stack or depot limit of definition ", d);
    // Goods outside the pack don't stack: the stack limit must be 1, and the depot limit 1 or
    // none.
    if (row.custody != Custody::pack) {
      if (row.stack_limit != 1 || (depot.limit && *depot.limit != 1)) {
        return row_failure("goods registry stack or depot limit of definition ", d);
      }
      if (row.food) return row_failure("goods registry food block outside pack custody: definition ", d);
    } else if (row.food && !food_values_hold(*row.food)) {
      return row_failure("goods registry food values of definition ", d);
    }
    // Empties the raw row's strings and food, so checks that read `row` belong above this line.
    Good good{d, std::move(row.semantic_id), std::move(row.label), std::move(row.short_label),
              row.custody, row.stack_limit, depot.limit, std::move(row.food)};
    // Runs after the general rules, so a retained row with an impossible value gets the specific
    // error, and one with a merely different value gets this one.
    if (const Retained* kept = retained_row(d); kept && !matches_retained(good, *kept)) {
      return row_failure("goods registry changed a retained row: definition ", d);
    }
    rows.push_back(std::move(good));
  }
  return GoodsRegistry(std::move(rows));
}

}  // namespace kq::content
