/*
 * Admits a candidate art text only if it matches a contract in everything but its file pins.
 * Control runs from cheap to costly: byte bound, JSON reading, schema and digest form, fit names,
 * then a comparison of each fit with its pins blanked on both sides, and last the real pins. The
 * compiled contract is held in one shared cell and loaded only when a candidate gets that far.
 */
#include "kq/content/fitted/fitted_art_check.h"

#include "kq/base/sha256.h"
#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/embedded_documents.h"
#include "kq/content/chain/text_rules.h"
#include "kq/content/fitted/fitted_weapon_contract_document.h"

namespace kq::content::fitted {

namespace ga = greatsword_art;

namespace {

// The fit names of the candidate are exactly the contract's.
bool same_fit_names(const ga::Art& art, const ga::Contract& contract) {
  // Equal sizes let the loop advance both iterators while testing only one for the end.
  if (art.fits.size() != contract.fits.size()) return false;
  auto a = art.fits.begin();
  for (auto c = contract.fits.begin(); c != contract.fits.end(); ++c, ++a) {
    if (a->first != c->first) return false;
  }
  return true;
}

}  // namespace

FilePin invariant_pin() { return FilePin{"invariant", std::string(64, '0'), 0}; }

Result<ga::Contract> load_fitted_contract(std::string_view text) { return deserialize_fitted_contract(text); }

Result<const ga::Contract*> fitted_invariant_contract() {
  static OnceCell<ga::Contract> cell;
  return cell.get([] {
    const std::string_view text(reinterpret_cast<const char*>(kFittedWeaponContractDocument),
                                sizeof kFittedWeaponContractDocument);
    return load_fitted_contract(text);
  });
}

// The pointers refer into `art`, so they hold only while it lives and its fits stay unchanged.
std::vector<const FilePin*> fitted_art_pins(const ga::Art& art) {
  std::vector<const FilePin*> pins;
  for (const auto& [name, fit] : art.fits) {
    for (const auto& [bank, pin] : fit.banks) pins.push_back(&pin);
    if (fit.layer) pins.push_back(&fit.layer->bank);
  }
  return pins;
}

json::Value project_fit(const ga::Fit& fit) {
  // Works on a copy, since the caller still needs the real pins for the later pin check.
  ga::Fit copy = fit;
  copy.sword_world = invariant_pin();
  for (auto& [bank, pin] : copy.banks) pin = invariant_pin();
  if (copy.layer) copy.layer->bank = invariant_pin();
  return serialize_greatsword_fit(copy);
}

Result<ga::Art> check_fitted_art(ByteView bytes) { return check_fitted_art(bytes, nullptr); }

Result<ga::Art> check_fitted_art(ByteView bytes, const ga::Contract* contract) {
  if (bytes.size() > kArtBound) return fail("fitted art byte bound");
  const json::Value value = KQ_TRY(json::parse_fitted_json(as_text(bytes)));
  ga::Art art = KQ_TRY(fitted_art_from_value(value));
  if (art.schema != kArtSchema || !is_lower_hex(art.candidate_sha256, 64)) {
    return fail("fitted art schema/fit/provenance");
  }
  if (contract == nullptr) contract = KQ_TRY(fitted_invariant_contract());
  if (!same_fit_names(art, *contract)) return fail("fitted art schema/fit/provenance");
  for (const auto& [name, fit] : art.fits) {
    // `at` cannot miss here, because the names were matched above.
    if (project_fit(fit) != project_fit(contract->fits.at(name))) {
      return fail("fitted invariant fit/rest/grip/clock/layer");
    }
  }
  // Blanking hid these pins from the comparison, so they are tested here on their own.
  for (const FilePin* pin : fitted_art_pins(art)) KQ_TRY(check_fitted_file_pin(*pin));
  // Hashes the raw input, so even a change of whitespace gives another digest.
  art.art_digest = sha256_digest(bytes);
  return art;
}

}  // namespace kq::content::fitted
