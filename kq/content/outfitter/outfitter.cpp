/*
 * Turns the outfitter document into checked values and stops at the first broken rule, so the
 * order of the checks decides which message a faulty document gets. load_outfitter bounds and
 * parses the text, then walks the entries with tuning followed by those with stock only, passing
 * both through check_outfitter_activation. The last event seen and the set of offer ids are
 * carried across both lists. check_outfitter_offers is a separate pass over an outfitter already
 * loaded, made once the offers of an era are at hand.
 */
#include "kq/content/outfitter/outfitter.h"

#include <algorithm>
#include <set>

#include "kq/content/chain/embedded_documents.h"
#include "kq/content/chain/text_rules.h"
#include "kq/content/outfitter/outfitter_document.h"

namespace kq::content {

namespace {

using outfitter::Stock;

constexpr std::uint8_t kActivationEvent = 44;
constexpr std::uint8_t kStockEvent = 45;
// The one price definition a sale may use; the registry must hold it as well.
constexpr std::uint16_t kCopperDefinition = 2;

std::string activation_text(std::uint8_t event) { return "outfitter activation " + std::to_string(event) + ": "; }

bool is_lower_hex(std::string_view text, std::size_t length) {
  return text.size() == length &&
         std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Accepts 1 to `longest` bytes from space to tilde. A letter outside ASCII is refused, since its
// UTF-8 bytes are 0x80 or more.
bool is_printable(std::string_view text, std::size_t longest) {
  return !text.empty() && text.size() <= longest &&
         std::ranges::all_of(text, [](unsigned char c) { return c >= 0x20 && c <= 0x7E; });
}

// An absent label fails like an empty one, so labels that are optional in workday::Offer are
// required here.
bool is_offer_label(const std::optional<std::string>& text) { return text && is_printable(*text, 64); }

// The critical multiplier, the stamina cost and the hold drain are not tested, so zero is accepted
// for them.
bool tuning_holds(const outfitter::Tuning& t) {
  const bool counts_given = t.draw_ticks != 0 && t.release_ticks != 0 && t.recovery_ticks != 0 &&
                            t.damage_per_second != 0 && t.hold_limit_ticks != 0 && t.range_mm != 0 &&
                            t.half_angle_mdeg != 0 && t.maximum_height_delta_mm != 0 &&
                            t.arrow_speed_mm_s != 0 && t.arrows_per_shot != 0 && t.base_damage != 0;
  // Widened to 64 bits so the sum cannot wrap: 4294967295 + 60 stays 4294967355, where 32 bits
  // would give 59 and could match a false cycle_ticks.
  const std::uint64_t cycle = std::uint64_t{t.draw_ticks} + t.release_ticks + t.recovery_ticks;
  return t.ticks_per_second == 60 && counts_given && t.half_angle_mdeg <= 89999 && cycle == t.cycle_ticks &&
         t.critical_percent <= 100;
}

// `seen` belongs to the caller and keeps its ids between calls, which is how a duplicate in a
// later entry is found.
Status add_offer_ids(std::span<const workday::Offer> offers, std::set<std::uint16_t>& seen) {
  for (const workday::Offer& offer : offers) {
    if (!seen.insert(offer.id).second) {
      return fail("outfitter offer " + std::to_string(offer.id) + ": duplicate id");
    }
  }
  return ok();
}

Result<std::vector<ResolvedStock>> resolve_rows(const GoodsRegistry& goods, std::span<const Stock> rows,
                                                std::string_view list) {
  std::vector<ResolvedStock> resolved;
  resolved.reserve(rows.size());
  for (const Stock& row : rows) resolved.push_back(KQ_TRY(resolve_stock_row(goods, row, list)));
  return resolved;
}

// Compares definitions, not names. The caller tests the row count first, so at most four rows get
// here.
bool has_repeated_definition(std::span<const ResolvedStock> rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (rows[i].definition == rows[j].definition) return true;
    }
  }
  return false;
}

}  // namespace

// sizeof must see the array itself; through a pointer it would give the pointer's size, not the
// length of the text.
std::string_view compiled_outfitter_text() {
  return {reinterpret_cast<const char*>(kOutfitterDocument), sizeof kOutfitterDocument};
}

Result<ResolvedStock> resolve_stock_row(const GoodsRegistry& goods, const Stock& row, std::string_view list) {
  const Good* good = find_good(goods, row.good);
  if (!good) return fail("outfitter " + std::string(list) + ": " + row.good + " is not a registry good");
  if (good->food || row.quantity == 0) {
    return fail("outfitter " + std::string(list) + ": " + row.good + " must be a good with no food lot, and a quantity");
  }
  return ResolvedStock{row.quantity, good->definition};
}

// The checks run from the pin through the roster, the offer and the stock rows to the calendar and
// the caps. Tests rely on that order, and some later steps need what earlier ones proved.
Status check_outfitter_activation(std::uint8_t event, const outfitter::Source& source,
                                  std::span<const workday::Offer> offers, std::span<const Stock> opening,
                                  const outfitter::Restock& restock, const GoodsRegistry& goods,
                                  EmbeddedDocuments& documents) {
  const std::string at = activation_text(event);
  const bool pin_holds = is_content_id(source.repository) && is_lower_hex(source.commit, 40) &&
                         is_lower_hex(source.sha256, 64) && is_printable(source.path, 128) && source.bytes != 0;
  if (!pin_holds) return fail(at + "source pin");
  // A roster that cannot be read ends the check here with its own error, without the activation
  // prefix.
  const Roster* roster = KQ_TRY(documents.roster());
  if (!find_staff_routine(*roster, restock.provider)) {
    return fail(at + "unit " + std::to_string(restock.provider) + " is not a roster staff row with a routine");
  }
  // Exactly one offer is allowed, which also makes front() valid below.
  if (offers.size() != 1) return fail(at + "offer count");
  const workday::Offer& offer = offers.front();
  const std::string offer_text = "outfitter offer " + std::to_string(offer.id) + ": ";
  // The offer's provider must be the restock's, which was just found on the roster. Tax must be
  // zero, and the price and the goods must be different definitions.
  const bool identity_holds = offer.id != 0 && is_content_id(offer.semantic_id) &&
                              is_printable(offer.label, 64) && is_offer_label(offer.provider_label) &&
                              is_offer_label(offer.price_label) && is_offer_label(offer.goods_label) &&
                              offer.revision != 0 && offer.provider == restock.provider &&
                              offer.price_quantity != 0 && offer.goods_quantity != 0 && offer.tax_quantity == 0 &&
                              offer.price_definition != offer.goods_definition;
  if (!identity_holds) return fail(offer_text + "identity, labels, provider or quantities");
  const Good* sold = goods.by_definition(offer.goods_definition);
  // `sold` is null for an unknown definition, so it is tested before its fields are read.
  const bool sale_holds = sold && offer.price_definition == kCopperDefinition &&
                          goods.by_definition(kCopperDefinition) && !sold->food &&
                          offer.goods_quantity <= sold->stack_limit;
  if (!sale_holds) return fail(offer_text + "a copper price for a registry good of one stack");
  const std::vector<ResolvedStock> caps = KQ_TRY(resolve_rows(goods, restock.caps, "restock"));
  const std::vector<ResolvedStock> opened = KQ_TRY(resolve_rows(goods, opening, "opening"));
  const RealmCalendar* calendar = KQ_TRY(documents.calendar());
  if (restock.at_tick_of_day != calendar->starts[1]) return fail(at + "the restock is at the realm calendar's dawn");
  // Caps need one to four rows, while the opening stock may be empty.
  if (caps.empty() || caps.size() > 4 || has_repeated_definition(caps) || opened.size() > 4 ||
      has_repeated_definition(opened)) {
    return fail(at + "stock rows");
  }
  // Returns a pointer into `caps`, or null when the good has no cap.
  const auto cap_of = [&](std::uint16_t definition) -> const ResolvedStock* {
    const auto it = std::ranges::find(caps, definition, &ResolvedStock::definition);
    return it == caps.end() ? nullptr : &*it;
  };
  const std::string within_caps = at + "the provider restocks what it sells and opens within its caps";
  if (!cap_of(offer.goods_definition)) return fail(within_caps);
  // An opening row may equal its cap but not pass it: with a cap of 40, 40 is accepted and 41
  // refused.
  for (const ResolvedStock& row : opened) {
    const ResolvedStock* cap = cap_of(row.definition);
    if (!cap || row.quantity > cap->quantity) return fail(within_caps);
  }
  return ok();
}

Result<Outfitter> load_outfitter(std::string_view text, const GoodsRegistry& goods, EmbeddedDocuments& documents) {
  if (text.size() > kOutfitterBound) return fail("outfitter bound");
  Outfitter read = KQ_TRY(json::read<Outfitter>(text));
  if (read.schema != "velquor.v4.outfitter/1") return fail("outfitter schema");
  // Only entries with tuning are counted here, so a document with stock entries alone is refused
  // as empty.
  if (read.activations.empty() || read.activations.size() > 8) return fail("outfitter activation count");
  // Each kind of entry admits one event, after every earlier one: 44, then 45.
  std::uint8_t last_event = 0;
  // Since `known` is fixed for each list, a second entry of the same kind fails: after one 44,
  // last_event is 44 and no longer below it.
  const auto next_event = [&](std::uint8_t event, std::uint8_t known) -> Status {
    if (event != known || last_event >= known) {
      return fail(activation_text(event) + "not a known event after " + std::to_string(last_event));
    }
    last_event = known;
    return ok();
  };
  std::set<std::uint16_t> offer_ids;
  for (const outfitter::Activation& a : read.activations) {
    KQ_TRY(next_event(a.event, kActivationEvent));
    // Tuning and duplicate ids come after the shared rules, so an entry that breaks several is
    // reported for the shared one.
    KQ_TRY(check_outfitter_activation(kActivationEvent, a.source, a.offers, a.opening, a.restock, goods, documents));
    if (!tuning_holds(a.tuning)) return fail(activation_text(kActivationEvent) + "tuning");
    KQ_TRY(add_offer_ids(a.offers, offer_ids));
  }
  // The joint limit is tested only after the first list has passed, so a fault in that list is
  // reported ahead of it.
  if (read.activations.size() + read.stock_activations.size() > 8) return fail("outfitter activation count");
  for (const outfitter::Stocked& s : read.stock_activations) {
    KQ_TRY(next_event(s.event, kStockEvent));
    KQ_TRY(check_outfitter_activation(kStockEvent, s.source, s.offers, s.opening, s.restock, goods, documents));
    KQ_TRY(add_offer_ids(s.offers, offer_ids));
  }
  return read;
}

Status check_outfitter_offers(const Outfitter& outfitter, std::span<const workday::Offer> era_offers) {
  // The exemption goes by offer id, which is sound because load_outfitter has made ids unique
  // across both lists.
  std::set<std::uint16_t> stocked_ids;
  for (const outfitter::Stocked& s : outfitter.stock_activations) {
    for (const workday::Offer& offer : s.offers) stocked_ids.insert(offer.id);
  }
  const auto check = [&](const workday::Offer& offer) -> Status {
    const std::string at = "outfitter offer " + std::to_string(offer.id) + ": ";
    // The id clash is tested for both kinds of offer; the exemption below covers only the provider
    // rule.
    if (std::ranges::any_of(era_offers, [&](const workday::Offer& e) { return e.id == offer.id; })) {
      return fail(at + "takes an era offer's id");
    }
    const bool provider_sells =
        std::ranges::any_of(era_offers, [&](const workday::Offer& e) { return e.provider == offer.provider; });
    if (!provider_sells && !stocked_ids.contains(offer.id)) {
      return fail(at + "provider " + std::to_string(offer.provider) + " sells no era offer");
    }
    return ok();
  };
  for (const outfitter::Activation& a : outfitter.activations) {
    for (const workday::Offer& offer : a.offers) KQ_TRY(check(offer));
  }
  for (const outfitter::Stocked& s : outfitter.stock_activations) {
    for (const workday::Offer& offer : s.offers) KQ_TRY(check(offer));
  }
  return ok();
}

}  // namespace kq::content
