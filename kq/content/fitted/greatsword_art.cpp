/*
 * Gives each greatsword record named entry points over the generic JSON code: a function picks the
 * record type, and art::from_value, art::to_value or json::read does the work. The field lookups
 * share one template in the same way. An art value read here is complete only after later steps
 * fill in its digest and pack root; single fits are then taken from it by name.
 */
#include "kq/content/fitted/greatsword_art.h"

#include "kq/content/art/art_value.h"

namespace kq::content::fitted {

namespace ga = greatsword_art;

namespace {

// Codec::find returns N, one past the last position, for a name it does not have, so a result
// below N is a valid position: `source` of Binding gives 0.
template <class T>
Result<std::size_t> visit_field(std::string_view key) {
  using C = json::Codec<T>;
  const std::size_t i = C::find(key);
  if (i == C::N) {
    return fail("unknown field `" + std::string(key) + "`, expected " + json::detail::one_of(C::names));
  }
  return i;
}

}  // namespace

Result<ga::Art> fitted_art_from_value(const json::Value& value) {
  ga::Art art = KQ_TRY(art::from_value<ga::Art>(value));
  // Neither member is in Art's field list, so the document cannot set them.
  art.art_digest = {};
  art.pack_root.clear();
  return art;
}

Result<ga::Fit> fitted_fit_from_value(const json::Value& value) { return art::from_value<ga::Fit>(value); }

Result<std::vector<ga::Cue>> read_cue_list_value(const json::Value& value) {
  return art::from_value<std::vector<ga::Cue>>(value);
}

Result<ga::Contract> deserialize_fitted_contract(std::string_view text) { return json::read<ga::Contract>(text); }

Result<std::size_t> visit_binding_field(std::string_view key) { return visit_field<ga::Binding>(key); }
Result<std::size_t> visit_item_binding_field(std::string_view key) { return visit_field<ga::ItemBinding>(key); }
Result<std::size_t> visit_layer_field(std::string_view key) { return visit_field<ga::Layer>(key); }
Result<std::size_t> visit_greatsword_fit_field(std::string_view key) { return visit_field<ga::Fit>(key); }

json::Value serialize_greatsword_fit(const ga::Fit& fit) { return art::to_value(fit); }
json::Value serialize_fitted_binding(const ga::Binding& binding) { return art::to_value(binding); }
json::Value serialize_fitted_transfer(const ga::Transfer& transfer) { return art::to_value(transfer); }
json::Value serialize_item_binding(const ga::ItemBinding& binding) { return art::to_value(binding); }
json::Value serialize_cue(const ga::Cue& cue) { return art::to_value(cue); }
json::Value serialize_fitted_layer(const ga::Layer& layer) { return art::to_value(layer); }
json::Value serialize_input_pin(const ga::InputPin& pin) { return art::to_value(pin); }

Result<const ga::Fit*> find_fitted_art_fit(const ga::Art& art, std::string_view name) {
  // The map is keyed by std::string with the default comparison, so the view is copied into a
  // string for the lookup.
  const auto it = art.fits.find(std::string(name));
  if (it == art.fits.end()) return fail("fitted art fit");
  // The pointer refers into `art`, so it is valid only while that object and its entry exist.
  return &it->second;
}

}  // namespace kq::content::fitted
