#include "kq/content/art/tabletop_art.h"

#include "kq/content/art/art_value.h"

namespace kq::content {

Result<tabletop_art::Art> read_tabletop_art(std::string_view text) { return json::read<tabletop_art::Art>(text); }

Result<tabletop_art::Art> tabletop_art_from_value(const json::Value& value) { return art::from_value<tabletop_art::Art>(value); }

void serialize_tabletop_art(std::string& out, const tabletop_art::Art& section) { json::append(out, section); }

Result<json::Value> tabletop_art_to_value(const tabletop_art::Art& section) { return art::to_value(section); }

}  // namespace kq::content
