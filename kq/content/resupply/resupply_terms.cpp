/*
 * Reads the resupply terms from JSON, checks them and writes them back in a fixed compact form.
 * Reading bounds the size, parses, and gives the terms out only after the check: first the fixed
 * contract values, then the foods against the goods registry, then the offers against the roster.
 * The writers serve the check too, since foods are compared by their encoded bytes. Overloads
 * without a documents argument use embedded_documents().
 */
#include "kq/content/resupply/resupply_terms.h"

#include "kq/content/resupply/resupply_source_contract_document.h"
#include "kq/json/writer.h"

namespace kq::content::resupply {

namespace {

// Writes no comma; the callers put one between members.
void append_key(std::string& out, std::string_view key) {
  json::append_string(out, key);
  out += ':';
}

// An absent text is written as null, so the key is there either way and the object has the same
// members for every offer.
void append_optional_text(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    json::append_string(out, *text);
  } else {
    out += "null";
  }
}

// The order of the keys is part of the encoding: texts come first, then the numbers, with
// "revision" after the labels. Moving a member changes the bytes.
void write_offer(std::string& out, const workday::Offer& o) {
  out += '{';
  append_key(out, "id");
  json::append_u64(out, o.id);
  out += ',';
  append_key(out, "semantic_id");
  json::append_string(out, o.semantic_id);
  out += ',';
  append_key(out, "label");
  json::append_string(out, o.label);
  out += ',';
  append_key(out, "provider_label");
  append_optional_text(out, o.provider_label);
  out += ',';
  append_key(out, "price_label");
  append_optional_text(out, o.price_label);
  out += ',';
  append_key(out, "goods_label");
  append_optional_text(out, o.goods_label);
  // Naming the type of the first pair lets the compiler deduce the list and widens every number to
  // 64 bits. Each round starts with a comma, which is right because other members are already
  // written.
  for (const auto& [key, value] :
       {std::pair<std::string_view, std::uint64_t>{"revision", o.revision},
        {"provider", o.provider},
        {"price_definition", o.price_definition},
        {"price_quantity", o.price_quantity},
        {"goods_definition", o.goods_definition},
        {"goods_quantity", o.goods_quantity},
        {"tax_quantity", o.tax_quantity}}) {
    out += ',';
    append_key(out, key);
    json::append_u64(out, value);
  }
  out += '}';
}

// check_foods compares foods through this text, so a field left out here would no longer be
// compared with the registry.
void write_food(std::string& out, const Food& f) {
  out += '{';
  append_key(out, "definition");
  json::append_u64(out, f.definition);
  out += ',';
  append_key(out, "semantic_id");
  json::append_string(out, f.semantic_id);
  for (const auto& [key, value] :
       {std::pair<std::string_view, std::uint64_t>{"grade", f.grade},
        {"stack_limit", f.stack_limit},
        {"shelf_seconds", f.shelf_seconds},
        {"reserve_milliunits", f.reserve_milliunits},
        {"rate_milliunits_per_second", f.rate_milliunits_per_second}}) {
    out += ',';
    append_key(out, key);
    json::append_u64(out, value);
  }
  out += '}';
}

// Counts bytes, not characters: 1 to 128 pass, while an empty label or one of 129 bytes fails.
bool is_label_of_length(std::string_view label) { return !label.empty() && label.size() <= 128; }

// All values are fixed and share one error text, so the text does not tell which value differs.
Status check_authored_contract(const Terms& t, const GoodsRegistry& registry) {
  // A registry of fewer than seven goods gives null here and so fails the contract below.
  const Good* bread = registry.size() >= 7 ? registry.by_definition(6) : nullptr;
  // The order matters at the end: `bread` is tested for null before its food is read, and the
  // food's optional eat_ticks before its value. A hash that is not 64 characters long fails even
  // if it equals the compiled pin.
  const bool authored =
      t.schema == kTermsSchema && t.contract_sha256.size() == 64 &&
      t.contract_sha256 == compiled_source_contract_pin() && t.copper_per_existing_coin == 100 &&
      t.opening.id == "cloverhollow.orla.v4-opening-1" && t.opening.copper == 6000 &&
      t.opening.servings == 8 && t.opening.purchased_meat_capacity == 20 && bread != nullptr &&
      bread->food && bread->food->eat_ticks && *bread->food->eat_ticks == t.eat_ticks &&
      t.reserve_lifetime_ticks == 108000 && t.movement_numerator == 1 &&
      t.movement_denominator == 4;
  if (!authored) return fail("resupply authored contract");
  return {};
}

Status check_foods(const Terms& t, const GoodsRegistry& registry) {
  // The foods must stand in this order; 6 followed by 5 is refused.
  constexpr std::array<std::uint16_t, 2> kExpected = {5, 6};
  for (std::size_t i = 0; i < 2; ++i) {
    const Food& food = t.foods[i];
    if (food.definition != kExpected[i]) return fail("resupply food terms");
    const std::string encoded = encode_provisioning_foods(food);
    const auto defined = food_of_definition(registry, food.definition);
    // Covers a definition that the registry lacks, one that is not a food, and a food with any
    // encoded field different.
    if (!defined || encode_provisioning_foods(*defined) != encoded) return fail("resupply food terms");
    // Applies even when the value agrees with the registry, so a registry entry with too long a
    // shelf life is refused as well.
    if (food.shelf_seconds > kLargestShelfSeconds) return fail("food shelf clock overflow");
  }
  return {};
}

// Offers are judged by place: the first must be the buyback with id 2, the second the sale with id
// 3. Swapping two otherwise correct offers is refused.
Status check_offer_terms(const Terms& t, EmbeddedDocuments& documents) {
  const workday::Offer& buyback = t.offers[0];
  if (buyback.id != 2 || buyback.semantic_id != "orla.buyback.hare.i") {
    return fail("resupply offer terms");
  }
  // Two failures are kept apart: an error in getting the roster is passed on as it is, while a
  // provider without a staff row gives the offer text.
  if (!KQ_TRY(find_staff_row(buyback.provider, documents))) return fail("resupply offer terms");
  // The provider label is optional, and an absent one compares unequal to the name, so it is
  // refused too.
  if (buyback.revision != 1 || buyback.price_definition != 5 || buyback.price_quantity != 1 ||
      buyback.goods_definition != 2 || buyback.goods_quantity != 66 || buyback.tax_quantity != 4 ||
      !is_label_of_length(buyback.label) || buyback.provider_label != "Orla Amberjar") {
    return fail("resupply offer terms");
  }
  // Its provider must equal the buyback's, so the two offers cannot belong to different units.
  const workday::Offer& sale = t.offers[1];
  if (sale.id != 3 || sale.semantic_id != "orla.sell.domestic_sourdough" ||
      sale.provider != buyback.provider) {
    return fail("resupply offer terms");
  }
  if (!KQ_TRY(find_staff_row(sale.provider, documents))) return fail("resupply offer terms");
  if (sale.revision != 1 || sale.price_definition != 2 || sale.price_quantity != 313 ||
      sale.goods_definition != 6 || sale.goods_quantity != 1 || sale.tax_quantity != 0 ||
      !is_label_of_length(sale.label) || sale.provider_label != "Orla Amberjar") {
    return fail("resupply offer terms");
  }
  return {};
}

}  // namespace

std::string_view compiled_source_contract_pin() { return kResupplySourceContractSha256; }

Result<Terms> reserve_resupply_terms(std::string_view bytes) {
  return reserve_resupply_terms(bytes, embedded_documents());
}

Result<Terms> reserve_resupply_terms(std::string_view bytes, EmbeddedDocuments& documents) {
  // Tested before parsing, so oversized input costs no parsing; exactly kTermsBound bytes are
  // still allowed.
  if (bytes.size() > kTermsBound) return fail("resupply terms reservation");
  Terms terms = KQ_TRY(json::read<Terms>(bytes));
  KQ_TRY(check_resupply_terms(terms, documents));
  return terms;
}

Status check_resupply_terms(const Terms& terms) {
  return check_resupply_terms(terms, embedded_documents());
}

Status check_resupply_terms(const Terms& terms, EmbeddedDocuments& documents) {
  const GoodsRegistry* registry = KQ_TRY(documents.goods_registry());
  return check_resupply_terms(terms, *registry, documents);
}

// The order decides which error is reported when several parts are wrong. The registry is passed
// separately, but the roster still comes from `documents`.
Status check_resupply_terms(const Terms& terms, const GoodsRegistry& registry,
                            EmbeddedDocuments& documents) {
  KQ_TRY(check_authored_contract(terms, registry));
  KQ_TRY(check_foods(terms, registry));
  return check_offer_terms(terms, documents);
}

std::string serialize_provisioning_terms(const Terms& t) {
  std::string out;
  // Only a starting capacity; the string grows as needed.
  out.reserve(128);
  out += '{';
  append_key(out, "schema");
  json::append_string(out, t.schema);
  out += ',';
  append_key(out, "contract_sha256");
  json::append_string(out, t.contract_sha256);
  out += ',';
  append_key(out, "copper_per_existing_coin");
  json::append_u64(out, t.copper_per_existing_coin);
  out += ',';
  append_key(out, "offers");
  out += '[';
  write_offer(out, t.offers[0]);
  out += ',';
  write_offer(out, t.offers[1]);
  // Closes the array and adds the comma for the next key in one step, as the end of "opening" does
  // below.
  out += "],";
  append_key(out, "opening");
  out += '{';
  append_key(out, "id");
  json::append_string(out, t.opening.id);
  // The id is already written, so each number can start with its comma.
  for (const auto& [key, value] :
       {std::pair<std::string_view, std::uint64_t>{"copper", t.opening.copper},
        {"servings", t.opening.servings},
        {"purchased_meat_capacity", t.opening.purchased_meat_capacity}}) {
    out += ',';
    append_key(out, key);
    json::append_u64(out, value);
  }
  out += "},";
  append_key(out, "foods");
  out += '[';
  write_food(out, t.foods[0]);
  out += ',';
  write_food(out, t.foods[1]);
  out += ']';
  for (const auto& [key, value] :
       {std::pair<std::string_view, std::uint64_t>{"eat_ticks", t.eat_ticks},
        {"reserve_lifetime_ticks", t.reserve_lifetime_ticks},
        {"movement_numerator", t.movement_numerator},
        {"movement_denominator", t.movement_denominator}}) {
    out += ',';
    append_key(out, key);
    json::append_u64(out, value);
  }
  out += '}';
  return out;
}

// Gives the same bytes that the food has inside the full terms, because both go through
// write_food.
std::string encode_provisioning_foods(const Food& food) {
  std::string out;
  write_food(out, food);
  return out;
}

std::string encode_provisioning_offer(const workday::Offer& offer) {
  std::string out;
  write_offer(out, offer);
  return out;
}

// Empty for two reasons: the registry does not know the definition, or the good is not a food. The
// stack limit comes from the good itself, while grade, shelf life, reserve and rate come from its
// food part.
std::optional<Food> food_of_definition(const GoodsRegistry& registry, std::uint64_t definition) {
  const Good* good = registry.by_definition(definition);
  if (good == nullptr || !good->food) return std::nullopt;
  return Food{.definition = good->definition,
              .semantic_id = good->semantic_id,
              .grade = good->food->grade,
              .stack_limit = good->stack_limit,
              .shelf_seconds = good->food->shelf_seconds,
              .reserve_milliunits = good->food->reserve_milliunits,
              .rate_milliunits_per_second = good->food->rate_milliunits_per_second};
}

Result<std::optional<roster::Row>> find_staff_row(std::uint64_t unit) {
  return find_staff_row(unit, embedded_documents());
}

// Has three outcomes: an error if the roster cannot be had, an empty optional if the unit has no
// usable row, or a copy of the row.
Result<std::optional<roster::Row>> find_staff_row(std::uint64_t unit, EmbeddedDocuments& documents) {
  const Roster* roster = KQ_TRY(documents.roster());
  for (const roster::Row& row : roster->rows) {
    // The first row with this unit decides. If it is not staff or has no routine, the answer is
    // empty at once, and later rows of the same unit are not looked at.
    if (row.unit != unit) continue;
    if (row.kind == RowKind::staff && row.routine) return std::optional<roster::Row>(row);
    return std::optional<roster::Row>();
  }
  return std::optional<roster::Row>();
}

}  // namespace kq::content::resupply
