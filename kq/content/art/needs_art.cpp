/*
 * Converts the needs art section to and from JSON and checks it against fixed rules and the needs
 * document. The short form of check_needs_art passes the program's embedded documents to the long
 * one, which does the work and also accepts other documents.
 */
#include "kq/content/art/needs_art.h"

#include "kq/content/art/art_value.h"
#include "kq/content/chain/embedded_documents.h"

namespace kq::content {

Result<needs_art::Art> read_needs_art(std::string_view text) { return json::read<needs_art::Art>(text); }

Result<needs_art::Art> needs_art_from_value(const json::Value& value) { return art::from_value<needs_art::Art>(value); }

void serialize_needs_art(std::string& out, const needs_art::Art& section) { json::append(out, section); }

json::Value needs_art_to_value(const needs_art::Art& section) { return art::to_value(section); }

Status check_needs_art(const needs_art::Art& art, std::string_view body_fit) {
  return check_needs_art(art, body_fit, embedded_documents());
}

Status check_needs_art(const needs_art::Art& art, std::string_view body_fit,
                       EmbeddedDocuments& documents) {
  const auto broken = [] { return fail("needs art contract"); };
  if (art.schema != "velquor.v4.needs-art/1") return broken();
  if (art.clips != std::array<std::string, 2>{"Drink", "DrinkSpring"}) return broken();
  if (!art::has_exactly_keys(art.fits, {"female_adult_thin", "male_adult_thin"})) return broken();
  if (!art.fits.contains(std::string(body_fit))) return broken();
  // A load error is passed on unchanged. The rules above come before it and the hand check after
  // it, so a wrong schema is reported even when the document cannot load.
  const Needs* needs = KQ_TRY(documents.needs());
  if (std::uint64_t{art.ticks} != needs->drink_ticks) return broken();
  // Both fits are checked, not only the one that body_fit names.
  for (const auto& [name, fit] : art.fits) {
    if (!art::is_unit_hand(fit.right_hand, "hand.R")) return broken();
  }
  return ok();
}

}  // namespace kq::content
